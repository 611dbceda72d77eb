/*
 * Writes text as a quoted JSON string literal, appending to a caller's buffer or returning a new
 * string.
 */
#include "src/commands/json_text.h"

#include "framework/core/json.h"

namespace mirel {

void append_json_string(std::string& out, std::string_view text) {
  using kestrel::Json;
  // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing, and with ensure_ascii
  // off valid non-ASCII bytes are written unescaped.
  nlohmann::detail::serializer<Json> printer(nlohmann::detail::output_adapter<char>(out), ' ',
                                             Json::error_handler_t::replace);
  printer.dump(Json(text), /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
}

std::string json_string_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace mirel
