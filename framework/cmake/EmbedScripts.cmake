# kestrel_embed_scripts(<target> HEADER <file.h> NAMESPACE <namespace>
#                       SCRIPTS <name> <file.js> [<name> <file.js> ...])
#
# Compiles JavaScript files of the source folder into the target as the
# generated header <file.h>: one constexpr std::string_view <namespace>::<name>
# per file, holding exactly the file's bytes (embed_assets --text). The header
# is on the target's private include path.
include_guard(GLOBAL)

function(kestrel_embed_scripts target)
  cmake_parse_arguments(E "" "HEADER;NAMESPACE" "SCRIPTS" ${ARGN})
  list(LENGTH E_SCRIPTS count)
  math(EXPR odd "${count} % 2")
  if(NOT E_HEADER OR NOT E_NAMESPACE OR count EQUAL 0 OR odd)
    message(FATAL_ERROR
            "kestrel_embed_scripts(${target}): HEADER, NAMESPACE and name/file pairs are required")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(header "${dir}/${E_HEADER}")
  set(args "")
  set(files "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET E_SCRIPTS ${i} name)
    list(GET E_SCRIPTS ${j} file)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args "${name}" "${file}")
    list(APPEND files "${file}")
  endforeach()
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${header}"
    COMMAND kestrel_embed_assets --text "${header}" "${E_NAMESPACE}" ${args}
    DEPENDS kestrel_embed_assets ${files}
    COMMENT "Embedding the page scripts of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
