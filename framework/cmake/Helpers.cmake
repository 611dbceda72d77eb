# The framework's own CMake helpers.
include_guard(GLOBAL)

# Adds every subdirectory of the current source directory that has a CMakeLists.txt.
function(kestrel_add_present_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kestrel_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
#
# A GoogleTest program whose cases ctest finds one by one.
function(kestrel_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()
