# Checks the service origin setting at configure time and yields its host (the
# service domain). The origin must be an absolute https origin with no path,
# query or fragment; plain http is accepted for a loopback host only, so that a
# test build can point at a stand-in service on this machine.
function(mirel_check_service_origin origin out_domain)
  set(re "^(https?)://([A-Za-z0-9.-]+|\\[::1\\])(:[0-9]+)?$")
  if(NOT origin MATCHES "${re}")
    message(FATAL_ERROR
      "MIREL_SERVICE_ORIGIN=\"${origin}\" is not an absolute origin: expected "
      "\"https://host\" or \"https://host:port\" with no path, query or fragment "
      "(and no trailing slash)")
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  set(host "${CMAKE_MATCH_2}")
  string(TOLOWER "${host}" host)
  if(CMAKE_MATCH_3)
    string(SUBSTRING "${CMAKE_MATCH_3}" 1 -1 port)
    if(port GREATER 65535)
      message(FATAL_ERROR "MIREL_SERVICE_ORIGIN=\"${origin}\": port ${port} is out of range")
    endif()
  endif()
  if(host MATCHES "^\\." OR host MATCHES "\\.\\." OR host STREQUAL "")
    message(FATAL_ERROR "MIREL_SERVICE_ORIGIN=\"${origin}\": \"${host}\" is not a host name")
  endif()
  if(scheme STREQUAL "http" AND NOT host MATCHES "^(localhost|127\\.0\\.0\\.1|\\[::1\\])$")
    message(FATAL_ERROR
      "MIREL_SERVICE_ORIGIN=\"${origin}\": plain http is accepted only for a loopback "
      "host (localhost, 127.0.0.1, [::1]); use https")
  endif()
  set(${out_domain} "${host}" PARENT_SCOPE)
endfunction()
