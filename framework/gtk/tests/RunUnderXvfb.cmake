# kestrel_add_session_test(<test program> [LABELS ...])
# Registers a test program that runs on a display and session bus of its own
# (run-under-xvfb: Xvfb, a private dbus-daemon, temporary XDG folders).
include_guard(GLOBAL)

function(kestrel_add_session_test target)
  cmake_parse_arguments(T "" "" "LABELS" ${ARGN})
  add_test(NAME ${target}
           COMMAND "${PROJECT_SOURCE_DIR}/framework/gtk/tests/run-under-xvfb" $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()
