# Sanitizer builds.
#
#   cmake -DMIREL_SANITIZE=address,undefined ...   AddressSanitizer + UBSan
#   cmake -DMIREL_SANITIZE=thread ...              ThreadSanitizer
#
# Every target of the project is instrumented, except the ones that another,
# uninstrumented process loads: a sanitized module inside WebKit's web process
# would find no sanitizer runtime there and silently fail to load. Those are
# every MODULE library, and every target passed to mirel_no_sanitize(). Such a
# target is built without sanitizers and links uninstrumented copies
# ("<name>_nosan") of the static and object libraries of this project it uses,
# so one build holds both the sanitized tests and a loadable extension.
#
# UBSan findings abort (-fno-sanitize-recover=all), so any report fails the
# test that caused it. Every executable gets the run-time defaults of
# cmake/sanitizer_defaults.cpp.in (halt on the first report, leak checks, the
# suppressions of scripts/*.supp), so they hold even where a test starts a
# program with an environment of its own; a target with the property
# MIREL_OWN_SANITIZER_OPTIONS (the fuzz targets) is left to its runner.
include_guard(GLOBAL)

# Like CC and CXXFLAGS, the first configure takes its default from the
# environment, so nested builds of this tree (the integration suite's second
# build of the program) are instrumented the same way.
set(MIREL_SANITIZE "$ENV{MIREL_SANITIZE}" CACHE STRING
    "Sanitizers for every target: empty, \"address,undefined\" or \"thread\"")
set_property(CACHE MIREL_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

# mirel_no_sanitize(<target>...): builds the targets without sanitizers.
function(mirel_no_sanitize)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY MIREL_NO_SANITIZE ON)
  endforeach()
endfunction()

# The fuzz targets of tests/fuzz link libFuzzer; everything they test carries
# its coverage instrumentation (clang only).
option(MIREL_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(MIREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MIREL_FUZZ needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(MIREL_SANITIZE STREQUAL "")
  return()
endif()

if(MIREL_SANITIZE STREQUAL "address,undefined")
  set(_mirel_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(MIREL_SANITIZE STREQUAL "thread")
  set(_mirel_sanitize_flags -fsanitize=thread)
else()
  message(FATAL_ERROR
    "MIREL_SANITIZE must be empty, \"address,undefined\" or \"thread\", not \"${MIREL_SANITIZE}\"")
endif()

# Directory options of the top level reach every target created after this.
add_compile_options(${_mirel_sanitize_flags} -fno-omit-frame-pointer)
add_link_options(${_mirel_sanitize_flags})

# The suppression entries of a scripts/*.supp file as one C string literal.
function(_mirel_suppressions_literal file out)
  file(STRINGS "${file}" entries REGEX "^[a-z_]+:")
  set(literal "")
  foreach(entry IN LISTS entries)
    string(REPLACE "\\" "\\\\" entry "${entry}")
    string(REPLACE "\"" "\\\"" entry "${entry}")
    string(APPEND literal "\"${entry}\\n\"\n         ")
  endforeach()
  set(${out} "${literal}\"\"" PARENT_SCOPE)
endfunction()
_mirel_suppressions_literal("${CMAKE_SOURCE_DIR}/scripts/lsan.supp" MIREL_LSAN_SUPPRESSIONS)
_mirel_suppressions_literal("${CMAKE_SOURCE_DIR}/scripts/tsan.supp" MIREL_TSAN_SUPPRESSIONS)
set(MIREL_UBSAN_SUPPRESSIONS "${CMAKE_SOURCE_DIR}/scripts/ubsan.supp")
set(_mirel_sanitizer_defaults "${PROJECT_BINARY_DIR}/generated/sanitizer_defaults.cpp")
configure_file("${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp.in" "${_mirel_sanitizer_defaults}"
               @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_SOURCE_DIR}/scripts/lsan.supp" "${CMAKE_SOURCE_DIR}/scripts/tsan.supp")

# All build-system targets of a directory and its subdirectories.
function(_mirel_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _mirel_targets_below("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether `lib` is a library of this project whose objects (its own or those
# of what it links) need an uninstrumented copy.
function(_mirel_needs_copy lib out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT TARGET "${lib}")
    return()
  endif()
  get_target_property(imported "${lib}" IMPORTED)
  get_target_property(alias "${lib}" ALIASED_TARGET)
  if(imported OR alias)
    return()
  endif()
  get_target_property(type "${lib}" TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    set(${out} TRUE PARENT_SCOPE)
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps "${lib}" INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" dep "${dep}")
      _mirel_needs_copy("${dep}" dep_needs)
      if(dep_needs)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  elseif(type STREQUAL "SHARED_LIBRARY")
    message(FATAL_ERROR "MIREL_SANITIZE: cannot build an uninstrumented copy of shared library ${lib}")
  endif()
endfunction()

# Rewrites a link list so that libraries of this project become their
# uninstrumented copies.
function(_mirel_uninstrumented_links in out)
  set(result "")
  foreach(item IN LISTS in)
    set(wrapped FALSE)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(wrapped TRUE)
      set(item "${CMAKE_MATCH_1}")
    endif()
    _mirel_needs_copy("${item}" needs)
    if(needs)
      _mirel_uninstrumented_copy("${item}" item)
    endif()
    if(wrapped)
      set(item "$<LINK_ONLY:${item}>")
    endif()
    list(APPEND result "${item}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Creates (once) the uninstrumented copy of `lib` and returns its name.
function(_mirel_uninstrumented_copy lib out)
  set(copy "${lib}_nosan")
  set(${out} "${copy}" PARENT_SCOPE)
  if(TARGET "${copy}")
    return()
  endif()
  get_target_property(type "${lib}" TYPE)
  get_target_property(source_dir "${lib}" SOURCE_DIR)
  if(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${copy} INTERFACE)
  else()
    string(REPLACE "_LIBRARY" "" kind "${type}")
    add_library(${copy} ${kind})
    get_target_property(sources "${lib}" SOURCES)
    set(absolute "")
    foreach(src IN LISTS sources)
      if(NOT src MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${src}")
        set(src "${source_dir}/${src}")
      endif()
      list(APPEND absolute "${src}")
    endforeach()
    target_sources(${copy} PRIVATE ${absolute})
    foreach(prop IN ITEMS COMPILE_DEFINITIONS COMPILE_FEATURES INCLUDE_DIRECTORIES
                          CXX_STANDARD CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
                          POSITION_INDEPENDENT_CODE)
      get_target_property(value "${lib}" ${prop})
      if(NOT value STREQUAL "value-NOTFOUND")
        set_property(TARGET ${copy} PROPERTY ${prop} "${value}")
      endif()
    endforeach()
    # Definitions made for the whole directory of the original.
    get_property(dir_definitions DIRECTORY "${source_dir}" PROPERTY COMPILE_DEFINITIONS)
    if(dir_definitions)
      set_property(TARGET ${copy} APPEND PROPERTY COMPILE_DEFINITIONS ${dir_definitions})
    endif()
    get_target_property(options "${lib}" COMPILE_OPTIONS)
    if(options STREQUAL "options-NOTFOUND")
      set(options "")
    endif()
    set_property(TARGET ${copy} PROPERTY COMPILE_OPTIONS ${options} -fno-sanitize=all)
    # Generated sources and other build order come from the original's
    # dependencies. A header generated by a custom command of the original's
    # folder is made only for targets of that folder, so the copy waits for
    # the original itself as well.
    get_target_property(deps "${lib}" MANUALLY_ADDED_DEPENDENCIES)
    if(deps)
      add_dependencies(${copy} ${deps})
    endif()
    add_dependencies(${copy} ${lib})
    get_target_property(links "${lib}" LINK_LIBRARIES)
    if(NOT links STREQUAL "links-NOTFOUND")
      _mirel_uninstrumented_links("${links}" links)
      set_property(TARGET ${copy} PROPERTY LINK_LIBRARIES "${links}")
    endif()
  endif()
  foreach(prop IN ITEMS INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                        INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS
                        INTERFACE_COMPILE_FEATURES INTERFACE_LINK_OPTIONS
                        INTERFACE_LINK_DIRECTORIES INTERFACE_POSITION_INDEPENDENT_CODE)
    get_target_property(value "${lib}" ${prop})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${copy} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  get_target_property(links "${lib}" INTERFACE_LINK_LIBRARIES)
  if(NOT links STREQUAL "links-NOTFOUND")
    _mirel_uninstrumented_links("${links}" links)
    set_property(TARGET ${copy} PROPERTY INTERFACE_LINK_LIBRARIES "${links}")
  endif()
endfunction()

# Runs once every directory has been read.
function(_mirel_apply_no_sanitize)
  _mirel_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(marked ${target} MIREL_NO_SANITIZE)
    get_target_property(own_defaults ${target} MIREL_OWN_SANITIZER_OPTIONS)
    if(type STREQUAL "EXECUTABLE" AND NOT marked AND NOT own_defaults)
      target_sources(${target} PRIVATE "${_mirel_sanitizer_defaults}")
    endif()
    if(NOT (type STREQUAL "MODULE_LIBRARY" OR marked))
      continue()
    endif()
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "OBJECT_LIBRARY")
      target_link_options(${target} PRIVATE -fno-sanitize=all)
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links STREQUAL "links-NOTFOUND")
      _mirel_uninstrumented_links("${links}" links)
      set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "${links}")
    endif()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _mirel_apply_no_sanitize)
