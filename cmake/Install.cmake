# Installation and the Debian package.
#
#   cmake --install <build> --prefix <prefix>
#   cd <build> && cpack -G DEB
#
# The layout below is the one the program searches relative to its own
# executable (kestrel::gtk::find_web_extension_dir), so the folder names are
# fixed rather than taken from GNUInstallDirs: a Debian multiarch libdir
# would put the extension where the program never looks.
#
#   bin/mirelhub-desktop
#   lib/kestrel/mirel_web_extension/libmirel_web_extension.so
#   share/applications/<app identifier>.desktop
#   share/icons/hicolor/<size>/apps/<app identifier>.png
#   share/man/man1/mirelhub-desktop.1.gz
#   share/doc/mirel-desktop/copyright, changelog.gz
#
# Everything else the program needs (pages, tray image, permission data) is
# compiled into the executable.
include_guard(GLOBAL)

if(NOT TARGET mirelhub-desktop OR NOT TARGET mirel_web_extension)
  return()
endif()

set(MIREL_INSTALL_WEB_EXTENSION_DIR "lib/kestrel/mirel_web_extension")

install(TARGETS mirelhub-desktop RUNTIME DESTINATION bin)
# WebKit loads every module of the extension folder, so the folder holds
# this one module and nothing else.
install(TARGETS mirel_web_extension LIBRARY DESTINATION "${MIREL_INSTALL_WEB_EXTENSION_DIR}")

# The desktop entry is named after the application identifier, which is also
# the window's application id and the notifications' desktop-entry hint, so
# the desktop can match all three to one program. It is written when
# installing, since its Exec line names the program by its absolute path in
# the final prefix (`--prefix`, or the package's /usr): a mirel:// link then
# starts the copy that registered it, whatever else is on PATH.
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/desktop/InstallDesktopEntry.cmake\")
mirel_install_desktop_entry(\"${CMAKE_CURRENT_LIST_DIR}/desktop/application.desktop.in\"
  \"${PROJECT_BINARY_DIR}/desktop\" \"${MIREL_APP_IDENTIFIER}\" \"$<TARGET_FILE_NAME:mirelhub-desktop>\")")

# Source picture -> hicolor size folder.
set(mirel_hicolor_icons
    "32x32.png=32x32"
    "128x128.png=128x128"
    "128x128@2x.png=256x256"
    "icon.png=512x512")
foreach(entry IN LISTS mirel_hicolor_icons)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 picture)
  list(GET pair 1 size)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${picture}"
          DESTINATION "share/icons/hicolor/${size}/apps"
          RENAME "${MIREL_APP_IDENTIFIER}.png")
endforeach()

# The manual page, from the text --help prints.
include("${CMAKE_CURRENT_LIST_DIR}/ManualPage.cmake")
mirel_manual_page("${PROJECT_SOURCE_DIR}/dist/usage.txt"
                  "${PROJECT_SOURCE_DIR}/dist/mirelhub-desktop.1.in"
                  "${PROJECT_BINARY_DIR}/man/mirelhub-desktop.1")
install(FILES "${PROJECT_BINARY_DIR}/man/mirelhub-desktop.1.gz" DESTINATION "share/man/man1")

# Who answers for the package: its Maintainer and the changelog's signature.
set(MIREL_PACKAGE_CONTACT "Dravik Intelligence Limited <desktop@mirelhub.com>" CACHE STRING
    "Package contact: \"Name <e-mail address>\"")
set(MIREL_PACKAGE_NAME "mirel-desktop")

# The copyright file and the changelog every Debian package carries.
set(mirel_doc_dir "share/doc/${MIREL_PACKAGE_NAME}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in"
               "${PROJECT_BINARY_DIR}/debian/copyright" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in"
               "${PROJECT_BINARY_DIR}/debian/changelog" @ONLY)
# gzip -n: no name or time stamp, so the same changelog gives the same file.
execute_process(COMMAND gzip -9 -n -c "${PROJECT_BINARY_DIR}/debian/changelog"
                OUTPUT_FILE "${PROJECT_BINARY_DIR}/debian/changelog.gz"
                RESULT_VARIABLE mirel_gzip_status)
if(NOT mirel_gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the package changelog (${mirel_gzip_status})")
endif()
install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" "${PROJECT_BINARY_DIR}/debian/changelog.gz"
        DESTINATION "${mirel_doc_dir}")

# The Debian package. Its Depends come from dpkg-shlibdeps over the installed
# executable and module, so they name exactly the runtime library packages
# of this Debian release.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${MIREL_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Dravik Intelligence Limited")
set(CPACK_PACKAGE_CONTACT "${MIREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mirelhub Desktop — native mail client shell")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "The desktop program of the Mirelhub web mail service: the service in a\n"
       "window of its own, with a tray icon, desktop notifications, offline\n"
       "drafts and mirel:// sign-in links.")
# The DEB generator installs with this prefix into a staging DESTDIR, so what
# is written at install time (the desktop entry) sees the package's /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "mail")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MIREL_SERVICE_ORIGIN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A source package would sweep up every build folder of the checkout.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

if(MIREL_BUILD_TESTS AND EXISTS "${PROJECT_SOURCE_DIR}/tests/install/CMakeLists.txt")
  add_subdirectory("${PROJECT_SOURCE_DIR}/tests/install" "${PROJECT_BINARY_DIR}/tests/install")
endif()
