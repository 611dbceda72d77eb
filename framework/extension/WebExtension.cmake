# kestrel_add_web_extension(<target> POLICY <static library>)
#
# Builds the web process extension as a module of its own, with the
# program's navigation policy (a static library defining
# kestrel_navigation_goes_ahead) linked in. WebKit loads every module of a
# folder, so each extension gets its own folder:
#   <build>/web-extensions/<target>/
# The folder is stored in the target property KESTREL_WEB_EXTENSION_DIR.
#
# kestrel_use_web_extension(<executable> <extension target>)
#
# Makes the executable depend on the extension and gives it the build folder,
# relative to the executable's folder, as the compile definition
# KESTREL_WEB_EXTENSION_BUILD_DIR (the fallback of
# kestrel::gtk::find_web_extension_dir).
include_guard(GLOBAL)

function(kestrel_add_web_extension target)
  cmake_parse_arguments(E "" "POLICY" "" ${ARGN})
  if(NOT E_POLICY)
    message(FATAL_ERROR "kestrel_add_web_extension(${target}): POLICY is required")
  endif()
  set(dir "${PROJECT_BINARY_DIR}/web-extensions/${target}")
  add_library(${target} MODULE)
  target_link_libraries(${target} PRIVATE kestrel_web_extension_objects ${E_POLICY})
  # The module is loaded into WebKit's web process, which carries no
  # sanitizer runtime.
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${dir}"
    KESTREL_WEB_EXTENSION_DIR "${dir}")
endfunction()

function(kestrel_use_web_extension executable extension)
  add_dependencies(${executable} ${extension})
  get_target_property(dir ${extension} KESTREL_WEB_EXTENSION_DIR)
  # Relative to the executable's folder: no build path in an installed program.
  target_compile_definitions(${executable} PRIVATE
    KESTREL_WEB_EXTENSION_BUILD_DIR="$<PATH:RELATIVE_PATH,${dir},$<TARGET_FILE_DIR:${executable}>>")
endfunction()
