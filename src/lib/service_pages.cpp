/*
 * Builds the service URLs the shell loads by appending fixed paths to the origin; the sign-in code
 * and thread id are percent-encoded so each stays a single query value or path segment.
 */
#include "src/lib/service_pages.h"

#include "framework/url/percent_encoding.h"
#include "src/lib/shell_constants.h"

namespace mirel {

std::string start_page_url(std::string_view origin) {
  return std::string(origin) + std::string(shell::kStartPath);
}

std::string sign_in_completion_url(std::string_view origin, std::string_view code) {
  return std::string(origin) +
         "/api/auth/desktop/complete?code=" + kestrel::url::percent_encode_unreserved(code);
}

std::string thread_page_url(std::string_view origin, std::string_view thread_id) {
  return std::string(origin) + "/en/account/thread/" +
         kestrel::url::percent_encode_unreserved(thread_id);
}

}  // namespace mirel
