// Which URLs the program hands to the system's default handler: texts that
// parse as absolute URLs (WHATWG) with the scheme http, https, mailto or tel,
// and that the parser reads as they stand. The parser drops tabs and newlines
// and trims control characters and spaces at either end, so a text holding
// any of them would be checked as one URL and handed out as another.
#pragma once

#include <string_view>

namespace mirel {

// The schemes the program hands out: http, https, mailto and tel (the
// parser's lower-case form).
bool is_external_link_scheme(std::string_view scheme);

bool is_allowed_external_url(std::string_view text);

}  // namespace mirel
