# cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<tree> -P check_format.cmake
#
# Runs clang-format --dry-run --Werror over the project's own .cpp, .h and .c
# files and fails, naming each file and line, where one differs. In a git
# checkout those are the files git tracks or would track (so build folders
# and everything else .gitignore leaves out are skipped); elsewhere every such
# file outside the build folders (top-level folders holding a CMakeCache.txt).
cmake_minimum_required(VERSION 3.25)

set(files "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT}" -C "${SOURCE_DIR}" -c core.quotePath=false
            ls-files --cached --others --exclude-standard -- "*.cpp" "*.h" "*.c"
    OUTPUT_VARIABLE listed
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
  endif()
  string(REPLACE "\n" ";" listed "${listed}")
  foreach(file IN LISTS listed)
    # A tracked file deleted in the working tree is still listed.
    if(NOT file STREQUAL "" AND EXISTS "${SOURCE_DIR}/${file}")
      list(APPEND files "${file}")
    endif()
  endforeach()
else()
  file(GLOB_RECURSE candidates LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.c")
  foreach(file IN LISTS candidates)
    string(REGEX MATCH "^[^/]+" top "${file}")
    if(NOT top STREQUAL file AND EXISTS "${SOURCE_DIR}/${top}/CMakeCache.txt")
      continue()
    endif()
    list(APPEND files "${file}")
  endforeach()
endif()

list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C or C++ files found in ${SOURCE_DIR}")
endif()

execute_process(
  COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The files above differ from .clang-format; `clang-format -i <file>` lays "
                      "them out.")
endif()
message(STATUS "${count} files laid out as .clang-format says")
