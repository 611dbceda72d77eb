// Byte-level helpers shared by the store file readers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirel::frozen::json_scan {

// The bytes of `w` that end a plain run of string bytes (a quotation mark, a
// backslash, a control character or a non-ASCII byte), as their high bits. The flag of the
// lowest-addressed such byte is exact on a little-endian machine (a borrow
// only runs towards higher addresses); flags above it may be false.
inline uint64_t special_bytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const uint64_t quote = w ^ (kOnes * '"');
  const uint64_t backslash = w ^ (kOnes * '\\');
  const uint64_t zero_quote = (quote - kOnes) & ~quote;
  const uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
  const uint64_t control = w - kOnes * 0x20;
  return (zero_quote | zero_backslash | control | w) & kHigh;
}

inline bool is_special(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b < 0x20 || b >= 0x80 || b == '"' || b == '\\';
}

// The first byte from `p` on that ends a plain run of string bytes (as
// above), or `end`. Mail bodies are long runs of plain text: they are
// skipped sixteen or eight bytes a step.
inline const char* skip_plain(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed comparison: bytes from 0x80 up count as below 0x20 too.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
    if (const int mask = _mm_movemask_epi8(special); mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (const uint64_t flags = special_bytes(w); flags != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + (__builtin_ctzll(flags) >> 3);
      }
      break;
    }
    p += 8;
  }
  while (p != end && !is_special(*p)) ++p;
  return p;
}

#if defined(__SSE2__)
// Bit i set when p[i] ends a plain run of string bytes, for the 64 bytes at
// `p`.
inline uint64_t special_mask64(const char* p) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(special))) << (16 * i);
  }
  return mask;
}
#endif

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits of a \u escape at p and moves p past them.
inline bool read_hex4(const char*& p, const char* end, uint32_t& code) {
  if (end - p < 4) return false;
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(p[i]);
    if (digit < 0) return false;
    code = code * 16 + static_cast<uint32_t>(digit);
  }
  p += 4;
  return true;
}

// Past a UTF-8 byte order mark at p, if there is one.
inline const char* skip_byte_order_mark(const char* p, const char* end) {
  if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) return p + 3;
  return p;
}

// Past the blanks (space, line feed, carriage return, tab) from p on.
inline const char* skip_blanks(const char* p, const char* end) {
  while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  return p;
}

// Moves p past `word` when the text at p starts with it.
inline bool skip_word(const char*& p, const char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - p) < word.size() ||
      std::memcmp(p, word.data(), word.size()) != 0) {
    return false;
  }
  p += word.size();
  return true;
}

// Where the text at p stands after an element or member of an array or
// object: at a comma (more follows), at the closing bracket or at neither.
enum class AfterItem { more, closed, broken };

// Skips the blanks, then the comma or the closing bracket `close` that follows.
inline AfterItem step_after_item(const char*& p, const char* end, char close) {
  p = skip_blanks(p, end);
  if (p == end) return AfterItem::broken;
  if (*p == ',') {
    ++p;
    return AfterItem::more;
  }
  if (*p == close) {
    ++p;
    return AfterItem::closed;
  }
  return AfterItem::broken;
}

// Just after the opening bracket of an array or object: skips the blanks, and
// the closing bracket `close` too when the container is empty.
inline bool skip_empty_close(const char*& p, const char* end, char close) {
  p = skip_blanks(p, end);
  if (p != end && *p == close) {
    ++p;
    return true;
  }
  return false;
}

inline void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

enum class Escape {
  decoded,         // a whole code point
  unknown,         // not an escape of JSON, or a \u without four hex digits
  lone_surrogate,  // half of a surrogate pair, without the other half
};

// Reads a \u escape from its four hex digits at p (after the backslash and
// "u"), with the low half that must follow a high surrogate, and moves p past
// it. A high surrogate without its low half leaves p just after the high
// one; a \u without hex digits leaves p where it was.
inline Escape read_unicode_escape(const char*& p, const char* end, uint32_t& code) {
  if (!read_hex4(p, end, code)) return Escape::unknown;
  if (code >= 0xDC00 && code <= 0xDFFF) return Escape::lone_surrogate;
  if (code >= 0xD800 && code <= 0xDBFF) {
    const char* const after_high = p;
    uint32_t low = 0;
    if (!skip_word(p, end, "\\u") || !read_hex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) {
      p = after_high;
      return Escape::lone_surrogate;
    }
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  return Escape::decoded;
}

// Decodes the escape whose letter is at p (p != end, after the backslash),
// appends its text to `out` unless it is a lone surrogate, and moves p past
// what was read: the letter, and the digits of a \u escape as
// read_unicode_escape reads them.
inline Escape decode_escape(const char*& p, const char* end, std::string& out) {
  switch (*p++) {
    case '"':
      out.push_back('"');
      return Escape::decoded;
    case '\\':
      out.push_back('\\');
      return Escape::decoded;
    case '/':
      out.push_back('/');
      return Escape::decoded;
    case 'b':
      out.push_back('\b');
      return Escape::decoded;
    case 'f':
      out.push_back('\f');
      return Escape::decoded;
    case 'n':
      out.push_back('\n');
      return Escape::decoded;
    case 'r':
      out.push_back('\r');
      return Escape::decoded;
    case 't':
      out.push_back('\t');
      return Escape::decoded;
    case 'u': {
      uint32_t code = 0;
      const Escape read = read_unicode_escape(p, end, code);
      if (read == Escape::decoded) append_utf8(out, code);
      return read;
    }
    default:
      return Escape::unknown;
  }
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
inline std::size_t utf8_length(const char* p, const char* end) {
  const auto b0 = static_cast<uint8_t>(p[0]);
  auto cont = [&](std::ptrdiff_t k) {
    return end - p > k && (static_cast<uint8_t>(p[k]) & 0xC0) == 0x80;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const auto b1 = static_cast<uint8_t>(p[1]);
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0)) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const auto b1 = static_cast<uint8_t>(p[1]);
    if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

// Scans the JSON number grammar from p (an optional "-", then int, frac, exp)
// and moves p past it. False when the text there is not a number. `integer`
// tells whether it had neither fraction nor exponent.
inline bool scan_number(const char*& p, const char* end, bool& integer) {
  auto digit = [&] { return p != end && *p >= '0' && *p <= '9'; };
  if (p != end && *p == '-') ++p;
  if (p == end) return false;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (digit()) ++p;
  } else {
    return false;
  }
  integer = true;
  if (p != end && *p == '.') {
    integer = false;
    ++p;
    if (!digit()) return false;
    while (digit()) ++p;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (!digit()) return false;
    while (digit()) ++p;
  }
  return true;
}

}  // namespace mirel::frozen::json_scan
