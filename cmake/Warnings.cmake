# The warnings every compiled file of this project is built with, and that
# fail its build: -Wall -Wextra -Werror for C and C++ alike.
#
# Included from the top-level CMakeLists.txt before any target is made, so
# the directory options reach every target of the tree (libraries, the
# program, the web process extension, tests, benchmarks, fuzz targets and
# build tools), the uninstrumented copies of cmake/Sanitizers.cmake and the
# integration suite's second build of the program. The headers of the
# libraries used (GLib, GTK, WebKit, GoogleTest, Google Benchmark,
# nlohmann-json, ...) come from imported targets, whose include folders are
# system folders: their warnings are not ours and stay silent.
include_guard(GLOBAL)

add_compile_options(-Wall -Wextra -Werror)

# g++ 12's flow-based warnings report standard-library code it inlined at -O2
# and above (std::string and std::optional members it cannot prove set, or
# memcpy ranges that cannot occur): they stay warnings, not errors, so that
# optimised builds (Release, the start-up benchmark's program) build too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=restrict
                      -Wno-error=stringop-overflow -Wno-error=array-bounds)
endif()
