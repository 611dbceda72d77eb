/*
 * Builds the readers' fixed failure texts. describe_json_value names a value by its kind, with the
 * value itself for scalars. The three text builders splice that name, a count or a field name into
 * their template.
 */
#include "src/commands/reader_failure.h"

#include "framework/base/json.h"

namespace mirel {

std::string describe_json_value(const kestrel::Json& value) {
  using Type = kestrel::Json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Type::number_float:
      // dump gives the number's JSON text, so 1.5 is named "floating point `1.5`".
      return "floating point `" + value.dump() + "`";
    case Type::string:
      // The string is quoted and escaped as JSON text, giving forms such as string "x".
      return "string " + kestrel::to_json_text(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    case Type::discarded:
      // A discarded value breaks out of the switch and is named by the text below.
      break;
  }
  return "unit value";
}

std::string invalid_type_text(const kestrel::Json& found, std::string_view expected) {
  std::string text = "invalid type: ";
  text += describe_json_value(found);
  text += ", expected ";
  text += expected;
  return text;
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  std::string text = "invalid length ";
  text += std::to_string(length);
  text += ", expected ";
  text += expected;
  return text;
}

std::string missing_field_text(std::string_view field) {
  std::string text = "missing field `";
  text += field;
  text += "`";
  return text;
}

}  // namespace mirel
