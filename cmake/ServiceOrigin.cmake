# Checks the service origin setting at configure time and yields its host (the
# service domain). Only origins whose pages the permission manifest admits are
# accepted, since any other would build a program whose every bridge call is
# refused: "https://<host>" with no port, and the two development origins of a
# build against a local stand-in service, "http://localhost:3000" and
# "http://127.0.0.1:3000".
function(mirel_check_service_origin origin out_domain)
  set(forms
      "use \"https://<host>\" with no port, path, query or fragment (and no trailing "
      "slash), or, for a development or test build against a local stand-in service, "
      "exactly \"http://localhost:3000\" or \"http://127.0.0.1:3000\"")
  string(CONCAT forms ${forms})
  if(origin MATCHES "^http://(localhost|127\\.0\\.0\\.1):3000$")
    set(host "${CMAKE_MATCH_1}")
  elseif(origin MATCHES "^https://([A-Za-z0-9.-]+)$")
    set(host "${CMAKE_MATCH_1}")
    string(TOLOWER "${host}" host)
    if(host MATCHES "^\\." OR host MATCHES "\\.\\.")
      message(FATAL_ERROR "MIREL_SERVICE_ORIGIN=\"${origin}\": \"${host}\" is not a host name")
    endif()
  else()
    message(FATAL_ERROR
      "MIREL_SERVICE_ORIGIN=\"${origin}\" is not an origin the permission manifest admits "
      "(the service's pages could call nothing): ${forms}")
  endif()
  set(${out_domain} "${host}" PARENT_SCOPE)
endfunction()
