# The hardening Debian expects of a packaged program: checked buffer and
# string functions (_FORTIFY_SOURCE), and a relocation table that is
# resolved at start and then read-only (full RELRO, bind now).
#
# Sanitizer and fuzz builds are left alone: fortified functions hide
# accesses from their instrumentation. _FORTIFY_SOURCE needs optimisation,
# so a Debug build goes without it, as does a build whose flags already
# choose a level of their own (dpkg-buildflags).
include_guard(GLOBAL)

if(NOT MIREL_SANITIZE STREQUAL "" OR MIREL_FUZZ)
  return()
endif()

if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_CPP_FLAGS}" MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions("$<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>")
endif()
add_link_options("LINKER:-z,relro" "LINKER:-z,now")
