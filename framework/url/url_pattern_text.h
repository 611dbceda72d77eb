// Code-point helpers shared by the URL Pattern tokenizer, parser and
// constructor-string parser. Pattern texts are UTF-8 on the outside; the
// algorithms count positions in code points, so they work on UTF-32 copies.
#pragma once

#include <string>
#include <string_view>

#include "framework/url/utf8.h"

namespace kestrel::url::pattern {

// Decodes UTF-8; an invalid byte sequence becomes U+FFFD.
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view code_points);
using url::append_utf8;

// First code point of a UTF-8 text (U+FFFD for an invalid start), or 0 when empty.
char32_t first_code_point(std::string_view utf8);
// Last code point of a UTF-8 text, or 0 when empty.
char32_t last_code_point(std::string_view utf8);

// Name characters of ":name" groups: identifier start/continue plus "$", "_"
// (and ZWNJ/ZWJ after the first).
bool is_valid_name_code_point(char32_t c, bool first);

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace kestrel::url::pattern
