// The JSON value type used throughout: object members kept in byte order of
// their keys (std::map), as the records and the store expect.
#pragma once

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

using Json = nlohmann::json;

// The deepest nesting of arrays and objects this program takes in any JSON
// from a page or a file; a value that is neither counts 0, "[]" and "{}" 1.
// Writing, copying and comparing values recurse, so nothing deeper is kept.
inline constexpr int kMaxJsonDepth = 512;
inline constexpr std::string_view kJsonTooDeepText = "JSON nested deeper than 512 levels";

// Whether the arrays and objects of JSON text nest deeper than kMaxJsonDepth
// (brackets inside strings do not count). Text that is not JSON may give
// either answer.
inline bool json_text_too_deep(std::string_view text) {
  int depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char c = *p++;
    if (c == '"') {
      // To the closing quotation mark: one not preceded by an odd run of
      // backslashes.
      for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
        if (!quote) return false;
        const char* back = quote;
        while (back != p && back[-1] == '\\') --back;
        p = quote + 1;
        if ((quote - back) % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// Whether a value nests deeper than `limit`; walks the value without
// recursion, so any depth can be judged.
inline bool json_value_too_deep(const Json& value, int limit = kMaxJsonDepth) {
  if (!value.is_structured()) return false;
  if (limit < 1) return true;
  // Most page arguments hold no array or object inside: judged without a
  // list of pending values.
  bool nested = false;
  for (const Json& child : value) {
    if (child.is_structured()) {
      nested = true;
      break;
    }
  }
  if (!nested) return false;
  std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [container, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return true;
    for (const Json& child : *container) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

// Parses JSON text without throwing; nullopt when the text is not valid JSON
// (lone UTF-16 surrogates in escapes included) or nests deeper than
// kMaxJsonDepth. A raw NUL byte is never valid JSON; the reader would stop at
// one and accept whatever came before it.
inline std::optional<Json> parse_json(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (json_text_too_deep(text)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Compact JSON text of a value; invalid UTF-8 in strings is replaced by U+FFFD.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kestrel
