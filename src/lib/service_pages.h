// The service pages the shell builds URLs for.
#pragma once

#include <string>
#include <string_view>

namespace mirel {

// The start page: origin followed by "/en/login".
std::string start_page_url(std::string_view origin);

// "<origin>/api/auth/desktop/complete?code=<percent-encoded code>".
std::string sign_in_completion_url(std::string_view origin, std::string_view code);

// "<origin>/en/account/thread/<percent-encoded id>".
std::string thread_page_url(std::string_view origin, std::string_view thread_id);

}  // namespace mirel
