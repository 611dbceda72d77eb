# cmake -DMIREL_SERVICE_ORIGIN=<origin> -DMIREL_APP_IDENTIFIER=<id> -P check_build_settings.cmake
#
# Runs the configure-time checks of the two build settings, as the top-level
# CMakeLists.txt does, and prints what they accept.
cmake_minimum_required(VERSION 3.25)
set(cmake_dir "${CMAKE_CURRENT_LIST_DIR}/../../cmake")
include("${cmake_dir}/ServiceOrigin.cmake")
include("${cmake_dir}/AppIdentifier.cmake")
if(DEFINED MIREL_SERVICE_ORIGIN)
  mirel_check_service_origin("${MIREL_SERVICE_ORIGIN}" domain)
  message(STATUS "service domain: ${domain}")
endif()
if(DEFINED MIREL_APP_IDENTIFIER)
  mirel_check_app_identifier("${MIREL_APP_IDENTIFIER}")
  message(STATUS "application identifier: ${MIREL_APP_IDENTIFIER}")
endif()
