// Which URLs the program hands to the system's default handler: texts that
// parse as absolute URLs (WHATWG) with the scheme http, https, mailto or tel.
#pragma once

#include <string_view>

namespace mirel {

bool is_allowed_external_url(std::string_view text);

}  // namespace mirel
