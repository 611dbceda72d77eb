# Run by `cmake --install` (and by cpack): writes the desktop entry for the
# prefix being installed to, so that its Exec line names this copy of the
# program by its absolute path, and installs it.
#
#   mirel_install_desktop_entry(<template> <work folder> <app identifier> <program name>)

# The program's path as one argument of an Exec line (the Desktop Entry
# Specification's quoting), written as a desktop file string value.
function(_mirel_exec_argument path out)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "the install prefix \"${path}\" has a line break: "
                        "a desktop entry cannot name the program there")
  endif()
  set(argument "${path}")
  if(argument MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    foreach(char IN ITEMS "\\" "\"" "`" "$")
      string(REPLACE "${char}" "\\${char}" argument "${argument}")
    endforeach()
    set(argument "\"${argument}\"")
  endif()
  string(REPLACE "%" "%%" argument "${argument}")
  # A string value escapes its own backslashes once more.
  string(REPLACE "\\" "\\\\" argument "${argument}")
  set(${out} "${argument}" PARENT_SCOPE)
endfunction()

function(mirel_install_desktop_entry template work_dir MIREL_APP_IDENTIFIER program)
  # A relative prefix counts from the folder `cmake --install` runs in,
  # which is what an install script sees as its current source folder.
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             NORMALIZE OUTPUT_VARIABLE prefix)
  cmake_path(APPEND prefix "bin" "${program}" OUTPUT_VARIABLE path)
  _mirel_exec_argument("${path}" MIREL_DESKTOP_EXEC)
  set(entry "${work_dir}/${MIREL_APP_IDENTIFIER}.desktop")
  configure_file("${template}" "${entry}" @ONLY)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${entry}")
endfunction()
