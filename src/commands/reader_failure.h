// The failure texts of the record and argument readers. Pages see these texts
// verbatim, so they follow one fixed set of templates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/base/json.h"

namespace mirel {

// How a found value is named in "invalid type" failures: "null",
// "boolean `true`", "integer `-5`", "floating point `1.5`", "string \"x\"",
// "sequence", "map".
std::string describe_json_value(const kestrel::Json& value);

// "invalid type: {found}, expected {expected}"
std::string invalid_type_text(const kestrel::Json& found, std::string_view expected);
// "invalid length {length}, expected {expected}"
std::string invalid_length_text(std::size_t length, std::string_view expected);
// "missing field `{field}`"
std::string missing_field_text(std::string_view field);

inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectFewerElements = "fewer elements in array";

}  // namespace mirel
