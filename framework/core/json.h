// The JSON value type used throughout: object members kept in byte order of
// their keys (std::map), as the records and the store expect.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

using Json = nlohmann::json;

// Parses JSON text without throwing; nullopt when the text is not valid JSON
// (lone UTF-16 surrogates in escapes included). A raw NUL byte is never valid
// JSON; the reader would stop at one and accept whatever came before it.
inline std::optional<Json> parse_json(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Compact JSON text of a value; invalid UTF-8 in strings is replaced by U+FFFD.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kestrel
