// The argument readers of the page commands on arbitrary call arguments.
//
// Input: "<key>\n<arguments>". The arguments are JSON text; text that is not
// JSON becomes a raw-bytes body or an unreadable JSON value (what the
// framework hands over for such a call). Every reader failure must be the
// argument error of its key and command.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/json.h"
#include "framework/core/invoke.h"
#include "src/commands/command_args.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using mirel::fuzz::require;

template <class R>
void require_argument_error(const R& result, std::string_view key, std::string_view command) {
  if (result) return;
  std::string prefix = mirel::argument_error_text(key, command, "");
  require(result.error().starts_with(prefix), "reader failure is not an argument error",
          result.error(), prefix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [key, arguments] = mirel::fuzz::split_once(mirel::fuzz::as_text(data, size), '\n');

  kestrel::CommandCall call;
  call.command = "save_offline_draft";
  if (std::optional<kestrel::Json> value = kestrel::parse_json(arguments)) {
    call.args = std::move(*value);
  } else if (size % 2 == 0) {
    call.args = std::vector<uint8_t>(arguments.begin(), arguments.end());
  } else {
    call.args = kestrel::Json(kestrel::Json::value_t::discarded);
  }

  for (std::string_view command :
       {"save_offline_draft", "show_notification", "open_external_url"}) {
    (void)mirel::find_command_arg(call, command, key);
    require_argument_error(mirel::read_string_arg(call, command, key), key, command);
    require_argument_error(mirel::read_optional_string_arg(call, command, key), key, command);
    require_argument_error(mirel::read_draft_payload_arg(call, command, key), key, command);
  }
  for (std::string_view fixed : {"payload", "title", "body", "threadId", "url", "id"}) {
    require_argument_error(mirel::read_string_arg(call, "fuzz", fixed), fixed, "fuzz");
    require_argument_error(mirel::read_optional_string_arg(call, "fuzz", fixed), fixed, "fuzz");
    require_argument_error(mirel::read_draft_payload_arg(call, "fuzz", fixed), fixed, "fuzz");
  }
  if (const auto* json = std::get_if<kestrel::Json>(&call.args); json && json->is_object()) {
    for (const auto& [member, value] : json->items()) {
      if (value.is_object()) (void)mirel::read_draft_payload_arg_object(value);
      if (value.is_array()) (void)mirel::read_draft_payload_arg_array(value);
    }
  }
  return 0;
}
