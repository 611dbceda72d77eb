#include "src/commands/json_text.h"

#include <array>
#include <cstdint>

namespace mirel {
namespace {

constexpr char kMultiByte = 'M';

// For each byte: 0 when it is written as itself, kMultiByte for the lead of a
// non-ASCII sequence, else the letter after the backslash ('u' for \u00XX).
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  for (int c = 0x80; c < 0x100; ++c) table[c] = kMultiByte;
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscape = make_escape_table();

// Length of the well-formed UTF-8 sequence at p, or 0.
std::size_t utf8_length(const char* p, const char* end) {
  const auto b0 = static_cast<uint8_t>(p[0]);
  auto cont = [&](std::size_t k) {
    return p + k < end && (static_cast<uint8_t>(p[k]) & 0xC0) == 0x80;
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

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  const char* p = run;
  while (p != end) {
    const char escape = kEscape[static_cast<uint8_t>(*p)];
    if (escape == 0) {
      ++p;
      continue;
    }
    if (escape == kMultiByte) {
      if (const std::size_t n = utf8_length(p, end); n != 0) {
        p += n;
        continue;
      }
      // A byte that is not UTF-8 would make the text unreadable as JSON.
      out.append(run, p);
      out.append("\xEF\xBF\xBD");
      run = ++p;
      continue;
    }
    out.append(run, p);
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'u') {
      constexpr char kHex[] = "0123456789abcdef";
      const auto byte = static_cast<uint8_t>(*p);
      out.append("00");
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
    run = ++p;
  }
  out.append(run, end);
  out.push_back('"');
}

std::string json_string_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace mirel
