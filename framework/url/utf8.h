// UTF-8 checks: the one validator of the tree, for the URL toolkit and the
// JSON readers alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::url {

// Length of the well-formed UTF-8 sequence at bytes[i] (1 for ASCII), or 0
// when an ill-formed one starts there.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

// Appends code point `c` as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace kestrel::url

namespace kestrel::url::detail {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8 the way the Encoding Standard does: each invalid
// sequence becomes U+FFFD. Returns valid UTF-8.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace kestrel::url::detail
