#include "bench/commands/frozen/json_text.h"

#include "bench/commands/frozen/json_scan.h"

#include <array>
#include <cstdint>

namespace mirel::frozen {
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
      if (const std::size_t n = json_scan::utf8_length(p, end); n != 0) {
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

}  // namespace mirel::frozen
