// Helpers shared by the fuzz targets: splitting one input into fields, and the
// property checks that abort so libFuzzer records the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace mirel::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits at the first `separator`; `rest` is empty when there is none.
struct Split {
  std::string_view head, rest;
};
inline Split split_once(std::string_view text, char separator) {
  size_t at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

inline std::vector<std::string_view> split_all(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    Split s = split_once(text, separator);
    parts.push_back(s.head);
    if (s.head.size() == text.size()) return parts;
    text = s.rest;
  }
}

// A broken property: print what differed and abort, so the fuzzer keeps the
// input as a crash.
[[noreturn]] inline void property_failed(const char* what, std::string_view a = {},
                                         std::string_view b = {}) {
  std::fprintf(stderr, "property failed: %s\n  [%.*s]\n  [%.*s]\n", what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

inline void require(bool condition, const char* what, std::string_view a = {},
                    std::string_view b = {}) {
  if (!condition) property_failed(what, a, b);
}

inline bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto lead = static_cast<unsigned char>(s[i]);
    size_t trail;
    char32_t cp;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      trail = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      trail = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      trail = 3, cp = lead & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= trail) return false;
    for (size_t k = 1; k <= trail; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[trail] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += trail + 1;
  }
  return true;
}

}  // namespace mirel::fuzz
