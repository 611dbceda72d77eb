// The store layout writer as it was before the library printer took over:
// kept only for the side-by-side benchmark.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/commands/frozen/store_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirel::frozen {
namespace {

using kestrel::Json;
using kestrel::kMaxJsonDepth;

using namespace std::string_view_literals;

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;   // overlong
    if (b0 == 0xED && b1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b0 == 0xF0 && b1 < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && b1 >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Bytes that are not copied as they are: control characters, '"', '\\' and
// the start of a multi-byte sequence (which is checked).
constexpr auto kNeedsAttention = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return table;
}();

bool needs_attention(unsigned char c) { return kNeedsAttention[c]; }

// Appends to a string through a cursor: the string is grown ahead in large
// steps and cut to length at the end, so that each piece is one copy.
class LayoutOut {
 public:
  explicit LayoutOut(std::string& out) : out_(out), used_(out.size()) {}
  LayoutOut(const LayoutOut&) = delete;
  LayoutOut& operator=(const LayoutOut&) = delete;
  ~LayoutOut() { out_.resize(used_); }

  // Room for `n` bytes at the end, to be written and then taken by advance.
  char* room(size_t n) {
    if (out_.size() - used_ < n) grow(n);
    return out_.data() + used_;
  }
  void advance(size_t n) { used_ += n; }

  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view text) {
    copy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  // A line break and the indent of `level`.
  void line(int level) {
    const size_t length = static_cast<size_t>(level) * 2 + 1;
    char* at = room(length);
    if (length <= kLineStart.size()) {
      copy(at, kLineStart.data(), length);
    } else {
      *at = '\n';
      std::memset(at + 1, ' ', length - 1);
    }
    used_ += length;
  }

 private:
  [[gnu::noinline]] void grow(size_t n) {
    out_.resize(std::max(out_.size() * 2, used_ + n + 4096));
  }

  // Most pieces are short: they are copied in line, in two overlapping
  // moves of a fixed size, instead of through a call.
  static void copy(char* to, const char* from, size_t n) {
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }

  static constexpr std::string_view kLineStart =
      "\n                                                              ";

  std::string& out_;
  size_t used_;
};

// Writes the escaped text of `s` from `i` on at `o` until `i` reaches
// `stop` (a multi-byte sequence may run past it); gives the new `o`. The
// room at `o` must hold six bytes for each byte taken, and 32 more: a plain
// block is stored whole before its first special byte is known.
char* write_escaped(char* o, std::string_view s, size_t& i, size_t stop) {
  static constexpr char kHex[] = "0123456789abcdef";
  while (i < stop) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (i + 16 <= stop) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      // A signed comparison: bytes from 0x80 up count as below 0x20 too.
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                       _mm_cmplt_epi8(v, space));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      if (mask == 0) {
        i += 16;
        o += 16;
        continue;
      }
      const auto plain = static_cast<size_t>(__builtin_ctz(mask));
      i += plain;
      o += plain;
      break;
    }
#endif
    while (i < stop && !needs_attention(static_cast<unsigned char>(s[i]))) *o++ = s[i++];
    if (i >= stop) break;
    const auto c = static_cast<unsigned char>(s[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case 0x08:
        escape = "\\b";
        break;
      case 0x09:
        escape = "\\t";
        break;
      case 0x0A:
        escape = "\\n";
        break;
      case 0x0C:
        escape = "\\f";
        break;
      case 0x0D:
        escape = "\\r";
        break;
      default:
        break;
    }
    if (escape != nullptr) {
      o[0] = escape[0];
      o[1] = escape[1];
      o += 2;
      ++i;
    } else if (c < 0x20) {
      const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      std::memcpy(o, code, sizeof code);
      o += sizeof code;
      ++i;
    } else if (const size_t n = utf8_sequence_length(s, i); n != 0) {
      std::memcpy(o, s.data() + i, n);
      o += n;
      i += n;
    } else {
      // A byte that is not UTF-8 would make the file unreadable.
      std::memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      ++i;
    }
  }
  return o;
}

void append_string(LayoutOut& out, std::string_view s) {
  // In slices, so that the room asked for ahead stays small for long texts.
  constexpr size_t kSlice = 4096;
  out.put('"');
  size_t i = 0;
  while (i < s.size()) {
    const size_t stop = std::min(s.size(), i + kSlice);
    char* const start = out.room((stop - i) * 6 + 32);
    out.advance(static_cast<size_t>(write_escaped(start, s, i, stop) - start));
  }
  out.put('"');
}

// `depth`: how many arrays and objects hold `value` within what is written.
// Past kMaxJsonDepth the writer does not go on; the store refuses such
// values before anything is written (check_store_depth), so this never shows.
void append_value(LayoutOut& out, const Json& value, int level, int depth) {
  if (value.is_structured() && depth >= kMaxJsonDepth) {
    out.put("null"sv);
    return;
  }
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out.put("{}"sv);
        return;
      }
      out.put('{');
      bool first = true;
      // std::map keeps the keys in byte order.
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out.put(',');
        first = false;
        out.line(level + 1);
        append_string(out, key);
        out.put(": "sv);
        append_value(out, member, level + 1, depth + 1);
      }
      out.line(level);
      out.put('}');
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out.put("[]"sv);
        return;
      }
      out.put('[');
      bool first = true;
      for (const auto& element : value.get_ref<const Json::array_t&>()) {
        if (!first) out.put(',');
        first = false;
        out.line(level + 1);
        append_value(out, element, level + 1, depth + 1);
      }
      out.line(level);
      out.put(']');
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out.put(value.get<bool>() ? "true"sv : "false"sv);
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out.put(value.dump());  // shortest text that reads back to the same number
      return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
    case Json::value_t::null:
      out.put("null"sv);
      return;
  }
}

}  // namespace

void append_store_json(std::string& text, const Json& value, int level) {
  LayoutOut out(text);
  append_value(out, value, level, 0);
}

}  // namespace mirel::frozen
