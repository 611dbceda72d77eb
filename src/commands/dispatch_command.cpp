#include "src/commands/dispatch_command.h"

#include <memory>
#include <string_view>
#include <utility>

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"
#include "framework/core/call_arguments.h"
#include "src/commands/commands.h"

namespace mirel {
namespace {

using CommandBody = void (*)(kestrel::CommandCall);

// Starts a command as a task, handing its body what it takes of the call.
using CommandStart = void (*)(const kestrel::AppHandle& app, kestrel::CommandCall&& call);

// Whether a command reads keys of its arguments.
enum class Reads { keys, nothing };

// A body that takes the whole call. The task reads the arguments' text before
// the body reads its first key; text that does not read is the answer then.
// A body that reads no key never has the text read.
template <CommandBody body, Reads reads = Reads::keys>
void start_with_call(const kestrel::AppHandle& app, kestrel::CommandCall&& call) {
  // Shared so that copies of the task function never copy the arguments.
  auto owned = std::make_shared<kestrel::CommandCall>(std::move(call));
  app.spawn([owned] {
    if constexpr (reads == Reads::keys) {
      if (auto read = kestrel::read_call_arguments(owned->args); !read) {
        owned->reply.reject(read.error());
        return;
      }
    }
    body(std::move(*owned));
  });
}

// get_network_status takes only the reply channel; the rest of the call is
// released when the dispatcher returns.
void start_network_status(const kestrel::AppHandle& app, kestrel::CommandCall&& call) {
  app.spawn([reply = std::move(call.reply)] { get_network_status(reply); });
}

// Case-sensitive names.
constexpr kestrel::NamedHandler<CommandStart> kCommands[] = {
    {"show_notification", start_with_call<show_notification>},
    {"open_external_url", start_with_call<open_external_url>},
    {"save_offline_draft", start_with_call<save_offline_draft>},
    {"get_network_status", start_network_status},
    {"list_offline_drafts", start_with_call<list_offline_drafts, Reads::nothing>},
    {"delete_offline_draft", start_with_call<delete_offline_draft>},
};
static_assert(kestrel::names_are_unique(kCommands));

}  // namespace

bool dispatch_command(kestrel::CommandCall call) {
  const CommandStart* start = kestrel::find_handler<kCommands>(call.command);
  if (start == nullptr) return false;
  const std::shared_ptr<kestrel::AppHandle> app = call.webview.app;
  if (!app) return false;
  (*start)(*app, std::move(call));
  return true;
}

}  // namespace mirel
