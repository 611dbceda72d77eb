/*
 * Reads page-command arguments out of a JSON object. args_object yields the object. Each reader
 * returns either the value or a failure, and the failure's text comes from invalid_args_text,
 * naming the key and the command, for the caller to reject with.
 */
#include "framework/plugins/plugin_args.h"

#include <string>

namespace kestrel::plugins {

Json args_object(const CommandCall& call) {
  if (const Json* json = std::get_if<Json>(&call.args); json && json->is_object()) return *json;
  return Json::object();
}

Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view command) {
  auto it = args.find(key);
  // A null value counts as missing, so {"url": null} fails just like {}.
  if (it == args.end() || it->is_null()) {
    return fail(invalid_args_text(
        key, command,
        "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (!it->is_string()) {
    return fail(invalid_args_text(
        key, command, std::string("invalid type: ") + it->type_name() + ", expected a string"));
  }
  return it->get<std::string>();
}

Result<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view key,
                                                       std::string_view command) {
  auto it = args.find(key);
  // Missing or null gives an empty optional; a value of any other non-string type still fails.
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) {
    return fail(invalid_args_text(
        key, command, std::string("invalid type: ") + it->type_name() + ", expected a string"));
  }
  return std::optional<std::string>(it->get<std::string>());
}

Result<uint64_t> rid_arg(const Json& args, std::string_view command) {
  auto it = args.find("rid");
  // The sign is checked on the signed read first, so -1 fails instead of wrapping to a huge id; a
  // missing or fractional rid fails too.
  if (it == args.end() || !it->is_number_integer() || it->get<int64_t>() < 0) {
    return fail(invalid_args_text("rid", command, "expected a resource id"));
  }
  return it->get<uint64_t>();
}

}  // namespace kestrel::plugins
