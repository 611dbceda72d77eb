// The store layout writer and reader: nlohmann-json's own pretty printer and
// reader, with the nesting bound the store keeps.
#include <string>
#include <string_view>

#include "framework/plugins/store_file.h"

namespace kestrel::plugins {
namespace {

// `value` with every array and object `depth` or more levels in written as
// null. Only for values the store refuses (check_store_depth), so that the
// writer never goes past the bound however deep the value is.
Json cut_at_depth(const Json& value, int depth) {
  if (!value.is_structured()) return value;
  if (depth >= kMaxJsonDepth) return nullptr;
  Json out = value.is_object() ? Json::object() : Json::array();
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (value.is_object()) {
      out[it.key()] = cut_at_depth(*it, depth + 1);
    } else {
      out.push_back(cut_at_depth(*it, depth + 1));
    }
  }
  return out;
}

}  // namespace

std::string format_store_json(const Json& value) {
  std::string text;
  append_store_json(text, value, 0);
  return text;
}

void append_store_json(std::string& text, const Json& value, int level) {
  if (json_value_too_deep(value)) return append_store_json(text, cut_at_depth(value, 0), level);
  // The printer's own layout: two blanks a level, ": " after keys, "{}" and
  // "[]"; ensure_ascii off, so only '"', '\\' and control characters are
  // escaped; a byte that is not UTF-8 becomes U+FFFD.
  nlohmann::detail::serializer<Json> printer(nlohmann::detail::output_adapter<char>(text), ' ',
                                             Json::error_handler_t::replace);
  printer.dump(value, /*pretty_print=*/true, /*ensure_ascii=*/false, /*indent_step=*/2,
               /*current_indent=*/static_cast<unsigned>(level) * 2);
}

Status check_store_depth(const Json& value) {
  if (json_value_too_deep(value)) return fail(std::string(kJsonTooDeepText));
  return {};
}

Result<Json> parse_store_json(std::string_view text) {
  // Deeper nesting is damage: such a value could not be written again.
  if (json_text_too_deep(text)) return fail(std::string(kJsonTooDeepText));
  // nlohmann's reader assigns a repeated key again, so the later one counts.
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("the store file does not hold valid JSON");
  return value;
}

}  // namespace kestrel::plugins
