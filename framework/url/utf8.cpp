/*
 * Checks, validates, decodes with replacement, and encodes UTF-8. One local routine judges the
 * sequence at a byte against the Unicode well-formed byte ranges; the public length query, the
 * validator and the replacement decoder all call it. On failure it reports where to resume, so the
 * replacement decoder emits one U+FFFD per broken run. append_utf8 encodes by value range alone.
 */
#include "framework/url/utf8.h"

#include <cstdint>

namespace kestrel::url::detail {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed; on
// failure `bad_end` is where decoding resumes (the first byte that broke it).
size_t sequence_length(std::string_view s, size_t i, size_t& bad_end) {
  uint8_t b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) return 1;
  size_t need = 0;
  uint8_t lo = 0x80, hi = 0xBF;
  // 0xC0, 0xC1 and leads above 0xF4 fall to the else branch, since they could only start overlong
  // or out-of-range sequences.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    // The second-byte limits keep out overlong forms (E0 needs at least A0, F0 at least 90),
    // surrogates (ED at most 9F) and values above U+10FFFF (F4 at most 8F).
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    bad_end = i + 1;
    return 0;
  }
  size_t j = i + 1;
  for (size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) break;
    uint8_t c = static_cast<uint8_t>(s[j]);
    if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) break;
    if (k + 1 == need) return need + 1;
  }
  // bad_end is the first byte that failed, or the end of the text. For "\xE2\x82A": 0x82 passes,
  // 'A' fails at j=2, so two bytes become one U+FFFD and 'A' is read next.
  bad_end = j;
  return 0;
}

}  // namespace
}  // namespace kestrel::url::detail

namespace kestrel::url {

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  std::size_t bad_end = 0;
  return detail::sequence_length(bytes, i, bad_end);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For example U+20AC gives E2, 82, AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace kestrel::url

namespace kestrel::url::detail {

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad_end = 0;
    size_t n = sequence_length(bytes, i, bad_end);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t bad_end = 0;
    size_t n = sequence_length(bytes, i, bad_end);
    if (n == 0) {
      out += kReplacement;
      i = bad_end;
    } else {
      out.append(bytes.data() + i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace kestrel::url::detail
