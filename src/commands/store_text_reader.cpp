/*
 * Reads store file text with simdjson's DOM parser and converts the parsed tree into a
 * kestrel::Json value by recursing through value_of. read_store_text strips a byte-order mark and
 * sizes the parser for the text and the depth limit. It reports through an optional out flag
 * whether a repeated key replaced an earlier value. A number error sends the whole text to the
 * general reader instead.
 */
#include "src/commands/store_text_reader.h"

#include <simdjson.h>

#include <string>

namespace mirel {
namespace {

using kestrel::Json;

// The element as a value; integers that fit in 64 bits stay integers
// (unsigned when not negative, as the general reader keeps them).
Json value_of(simdjson::dom::element element, bool& dropped) {
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      Json out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      // value_unsafe is used because the switch has already checked the element's type.
      const simdjson::dom::object object = element.get_object().value_unsafe();
      for (const auto member : object) {
        // The later of a repeated key counts.
        if (!members.insert_or_assign(std::string(member.key), value_of(member.value, dropped))
                 .second) {
          dropped = true;
        }
      }
      return out;
    }
    case simdjson::dom::element_type::ARRAY: {
      Json out = Json::array();
      auto& elements = out.get_ref<Json::array_t&>();
      const simdjson::dom::array array = element.get_array().value_unsafe();
      for (const auto child : array) {
        elements.push_back(value_of(child, dropped));
      }
      return out;
    }
    case simdjson::dom::element_type::STRING:
      return std::string(element.get_string().value_unsafe());
    case simdjson::dom::element_type::INT64: {
      const int64_t value = element.get_int64().value_unsafe();
      // Non-negative int64 values are stored as unsigned, so 5 comes out as number_unsigned,
      // matching the general reader.
      if (value >= 0) return static_cast<uint64_t>(value);
      return value;
    }
    case simdjson::dom::element_type::UINT64:
      return element.get_uint64().value_unsafe();
    case simdjson::dom::element_type::DOUBLE:
      return element.get_double().value_unsafe();
    case simdjson::dom::element_type::BOOL:
      return element.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE:
      // Only NULL_VALUE breaks out to the null return below.
      break;
  }
  return nullptr;
}

}  // namespace

std::string_view without_byte_order_mark(std::string_view text) {
  // Only the three-byte UTF-8 mark is removed, and only once.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::optional<Json> read_store_text(std::string_view text, bool* dropped) {
  text = without_byte_order_mark(text);
  simdjson::dom::parser parser;
  // Reserving kMaxJsonDepth levels makes deeper nesting fail the parse instead of being read.
  if (parser.allocate(text.size(), kestrel::kMaxJsonDepth) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  simdjson::dom::element root;
  const auto error = parser.parse(text.data(), text.size()).get(root);
  if (error == simdjson::SUCCESS) {
    bool repeated = false;
    Json value = value_of(root, repeated);
    // repeated is computed even when the caller passes no flag to receive it.
    if (dropped != nullptr) *dropped = repeated;
    return value;
  }
  // An integer past 64 bits: the general reader takes it as a double.
  if (error == simdjson::NUMBER_ERROR) return kestrel::parse_json(text);
  return std::nullopt;
}

}  // namespace mirel
