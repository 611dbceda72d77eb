// Percent-encoding helpers.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::url {

// Keeps the ASCII letters and digits and "-", ".", "_", "~" (RFC 3986
// unreserved) and writes every other byte as "%" and two upper-case hex digits.
std::string percent_encode_unreserved(std::string_view bytes);

// Percent-decodes `input` bytewise ("%" followed by two hex digits); other
// bytes are copied unchanged.
std::string percent_decode(std::string_view input);

}  // namespace kestrel::url
