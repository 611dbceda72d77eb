// Private: UTF-8 checks for the URL toolkit.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::url::detail {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8 the way the Encoding Standard does: each invalid
// sequence becomes U+FFFD. Returns valid UTF-8.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace kestrel::url::detail
