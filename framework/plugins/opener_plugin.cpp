// The opener plug-in's page commands.
#include <string>
#include <vector>

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"
#include "framework/page_scripts/link_click_scripts.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/plugin_args.h"

namespace kestrel::plugins {
namespace {

// Maps a Status to the page's promise: success resolves with null, and a failure rejects with its
// text.
void reply_status(const ReplyChannel& reply, const Status& status) {
  if (status) {
    reply.resolve(nullptr);
  } else {
    reply.reject(status.error());
  }
}

void open_url_command(CommandCall& call, const std::shared_ptr<OwnBusConnection>& /*bus*/) {
  const Json args = args_object(call);
  auto url = string_arg(args, "url", call.command);
  if (!url) return call.reply.reject(url.error());
  auto with = optional_string_arg(args, "with", call.command);
  if (!with) return call.reply.reject(with.error());
  // Without a global scope nothing is admitted.
  const std::optional<std::string_view> program =
      *with ? std::optional<std::string_view>(**with) : std::nullopt;
  // The scope is checked on the calling thread before anything is spawned, so a refused URL is
  // rejected at once with "Not allowed to open url <url>".
  if (!call.global_scope || !opener_scope_admits(*call.global_scope, *url, program)) {
    return call.reply.reject(not_allowed_to_open_url_text(*url));
  }
  // The URL, the program and the reply are copied into the task. It runs open_url away from the
  // caller and settles the promise once the handler has started or failed.
  call.webview.app->spawn([url = *url, with = *with, reply = call.reply] {
    reply_status(reply,
                 open_url(url, with ? std::optional<std::string_view>(*with) : std::nullopt));
  });
}

// {"paths": [..]} or {"path": ".."}
void reveal_command(CommandCall& call, const std::shared_ptr<OwnBusConnection>& bus) {
  const Json args = args_object(call);
  std::vector<std::string> paths;
  // "paths" wins when it is an array. Otherwise, including when "paths" is not an array, "path" is
  // required. One non-string element rejects the whole call, and an empty array reaches
  // reveal_items_in_dir, which fails it.
  if (auto list = args.find("paths"); list != args.end() && list->is_array()) {
    for (const auto& path : *list) {
      if (!path.is_string()) {
        return call.reply.reject(invalid_args_text("paths", call.command, "expected strings"));
      }
      paths.push_back(path.get<std::string>());
    }
  } else {
    auto path = string_arg(args, "path", call.command);
    if (!path) return call.reply.reject(path.error());
    paths.push_back(std::move(path).value());
  }
  // The task holds its own copy of the shared_ptr, so the connection stays alive for as long as
  // the reveal runs.
  call.webview.app->spawn([bus, paths = std::move(paths), reply = call.reply] {
    reply_status(reply, reveal_items_in_dir(*bus, paths));
  });
}

using Handler = void (*)(CommandCall&, const std::shared_ptr<OwnBusConnection>&);

constexpr NamedHandler<Handler> kHandlers[] = {
    {"open_url", open_url_command},
    {"reveal_item_in_dir", reveal_command},
};
static_assert(names_are_unique(kHandlers));

}  // namespace

Status OpenerPlugin::initialize(AppHandle& /*app*/, const Json& /*config*/) { return {}; }

bool OpenerPlugin::handle_command(std::string_view command, CommandCall& call) {
  const Handler* handler = find_handler<kHandlers>(command);
  if (!handler) return false;
  (*handler)(call, bus_);
  return true;
}

// Pages get the link-click script only when the plug-in was built with link-click handling.
std::optional<std::string> OpenerPlugin::page_script() const {
  if (!link_click_handling_) return std::nullopt;
  return opener_link_click_script();
}

}  // namespace kestrel::plugins
