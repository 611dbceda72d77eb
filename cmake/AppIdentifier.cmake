# Checks the application identifier setting at configure time. It becomes the
# GApplication id (so the window's class), the name of the desktop entry and
# of the data and cache folders, so it must be a valid application id that is
# also a plain file name: dot-separated labels of ASCII letters, digits, "_"
# and "-", none empty or starting with a digit, at least two, at most 255
# characters in all.
function(mirel_check_app_identifier identifier)
  string(LENGTH "${identifier}" length)
  set(label "[A-Za-z_-][A-Za-z0-9_-]*")
  if(length GREATER 255 OR NOT identifier MATCHES "^${label}(\\.${label})+$")
    message(FATAL_ERROR
      "MIREL_APP_IDENTIFIER=\"${identifier}\" is not an application identifier: expected "
      "two or more labels separated by \".\", each made of ASCII letters, digits, \"_\" "
      "and \"-\" and not starting with a digit, at most 255 characters in all "
      "(for example \"com.mirelhub.desktop\")")
  endif()
endfunction()
