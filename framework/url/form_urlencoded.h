// application/x-www-form-urlencoded parsing (WHATWG URL Standard).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::url {

// Name/value pairs in order; "+" is a space, percent escapes are decoded and
// invalid UTF-8 is replaced by U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

}  // namespace kestrel::url
