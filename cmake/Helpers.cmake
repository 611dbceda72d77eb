# The program's CMake helpers: those of the framework (framework/cmake/) under
# the program's names. The framework's own CMake calls only its own.

# Adds every subdirectory of the current source directory that has a CMakeLists.txt.
function(mirel_add_present_subdirectories)
  kestrel_add_present_subdirectories(${ARGN})
endfunction()

# mirel_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
function(mirel_add_gtest name)
  kestrel_add_gtest(${name} ${ARGN})
endfunction()
