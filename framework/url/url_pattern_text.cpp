/*
 * Converts pattern text between UTF-8 and code points, finds a text's first or last code point,
 * and classifies name characters. A local decoder reads one sequence and advances an index the
 * caller holds; every decoding helper here goes through it, so they agree on where U+FFFD appears.
 */
#include "framework/url/url_pattern_text.h"

#include <unicode/uchar.h>

namespace kestrel::url::pattern {

namespace {

// Decodes one code point at `i` and advances it; U+FFFD for a bad sequence.
char32_t decode_one(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // When a continuation byte is missing or wrong, `i` stops at that byte so it is decoded again on
  // its own: "\xC3A" gives U+FFFD, then 'A'.
  size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
      i = j;
      return 0xFFFD;
    }
    c = (c << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  i = j;
  // The whole sequence is consumed before this check, so "\xC0\x80" (value 0, below min 0x80)
  // becomes a single U+FFFD.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

}  // namespace

std::u32string to_code_points(std::string_view utf8) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count bounds the output length.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out.push_back(decode_one(utf8, i));
  return out;
}

std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

char32_t first_code_point(std::string_view utf8) {
  if (utf8.empty()) return 0;
  size_t i = 0;
  return decode_one(utf8, i);
}

char32_t last_code_point(std::string_view utf8) {
  if (utf8.empty()) return 0;
  size_t start = utf8.size() - 1;
  // Steps back over at most three continuation bytes to reach a lead byte; if the tail is broken,
  // decode_one returns U+FFFD.
  while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80 &&
         utf8.size() - start < 4)
    --start;
  size_t i = start;
  return decode_one(utf8, i);
}

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_') return true;
  const auto cp = static_cast<UChar32>(c);
  if (first) return u_hasBinaryProperty(cp, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

}  // namespace kestrel::url::pattern
