#include "src/commands/dispatch_command.h"

#include <memory>
#include <string_view>
#include <utility>

#include "framework/core/app.h"
#include "src/commands/commands.h"

namespace mirel {
namespace {

using CommandBody = void (*)(kestrel::CommandCall);

struct MatchedCommand {
  CommandBody body = nullptr;   // a body that takes the whole call
  bool network_status = false;  // get_network_status: takes only the reply channel
};

// The command for a name: the length first, then the bytes, case-sensitive.
MatchedCommand match_command(std::string_view name) {
  switch (name.size()) {
    case 17:
      if (name == "show_notification") return {show_notification};
      if (name == "open_external_url") return {open_external_url};
      break;
    case 18:
      if (name == "save_offline_draft") return {save_offline_draft};
      if (name == "get_network_status") return {nullptr, true};
      break;
    case 19:
      if (name == "list_offline_drafts") return {list_offline_drafts};
      break;
    case 20:
      if (name == "delete_offline_draft") return {delete_offline_draft};
      break;
    default:
      break;
  }
  return {};
}

}  // namespace

bool dispatch_command(kestrel::CommandCall call) {
  const MatchedCommand matched = match_command(call.command);
  if (matched.body == nullptr && !matched.network_status) return false;
  const std::shared_ptr<kestrel::AppHandle> app = call.webview.app;
  if (!app) return false;
  if (matched.network_status) {
    // The rest of the call is released here, when `call` goes out of scope.
    app->spawn([reply = std::move(call.reply)] { get_network_status(reply); });
    return true;
  }
  // Shared so that copies of the task function never copy the arguments.
  auto owned = std::make_shared<kestrel::CommandCall>(std::move(call));
  app->spawn([owned, body = matched.body] { body(std::move(*owned)); });
  return true;
}

}  // namespace mirel
