// The store layout writer and reader.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/plugins/store_file.h"

namespace kestrel::plugins {
namespace {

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

// Whether any of the eight bytes of `w` needs attention (word-at-a-time
// scan: most text is plain ASCII and is skipped eight bytes a step).
bool word_needs_attention(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
  return ((w & kHigh) | below_space | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) !=
         0;
}

size_t plain_run_end(std::string_view s, size_t i) {
  while (i + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (word_needs_attention(w)) break;
    i += 8;
  }
  while (i < s.size() && !needs_attention(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Copy the run of bytes that stand for themselves in one go.
    const size_t run = plain_run_end(s, i);
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\""sv;
        break;
      case '\\':
        out += "\\\\"sv;
        break;
      case 0x08:
        out += "\\b"sv;
        break;
      case 0x09:
        out += "\\t"sv;
        break;
      case 0x0A:
        out += "\\n"sv;
        break;
      case 0x0C:
        out += "\\f"sv;
        break;
      case 0x0D:
        out += "\\r"sv;
        break;
      default:
        if (c < 0x20) {
          out += "\\u00"sv;
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else if (size_t n = utf8_sequence_length(s, i); n != 0) {
          out.append(s.data() + i, n);
          i += n;
          continue;
        } else {
          // A byte that is not UTF-8 would make the file unreadable.
          out += "\xEF\xBF\xBD"sv;
        }
    }
    ++i;
  }
  out += '"';
}

void append_indent(std::string& out, int level) { out.append(static_cast<size_t>(level) * 2, ' '); }

void append_value(std::string& out, const Json& value, int level) {
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}"sv;
        return;
      }
      out += "{\n"sv;
      bool first = true;
      // std::map keeps the keys in byte order.
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out += ",\n"sv;
        first = false;
        append_indent(out, level + 1);
        append_string(out, key);
        out += ": "sv;
        append_value(out, member, level + 1);
      }
      out += '\n';
      append_indent(out, level);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]"sv;
        return;
      }
      out += "[\n"sv;
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ",\n"sv;
        first = false;
        append_indent(out, level + 1);
        append_value(out, element, level + 1);
      }
      out += '\n';
      append_indent(out, level);
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true"sv : "false"sv;
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += value.dump();  // shortest text that reads back to the same number
      return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
    case Json::value_t::null:
      out += "null"sv;
      return;
  }
}

}  // namespace

std::string format_store_json(const Json& value) {
  std::string out;
  out.reserve(4096);
  append_value(out, value, 0);
  return out;
}

Result<Json> parse_store_json(std::string_view text) {
  // nlohmann's reader assigns a repeated key again, so the later one counts.
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("the store file does not hold valid JSON");
  return value;
}

}  // namespace kestrel::plugins
