// The shell plug-in's page command `open`.
#include <string>

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"
#include "framework/page_scripts/link_click_scripts.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/plugin_args.h"
#include "framework/plugins/shell.h"

namespace kestrel::plugins {

namespace {

void open_path(CommandCall& call) {
  const Json args = args_object(call);
  auto path = string_arg(args, "path", call.command);
  if (!path) return call.reply.reject(path.error());
  auto with = optional_string_arg(args, "with", call.command);
  if (!with) return call.reply.reject(with.error());
  // Only the path's scheme is checked. `with` plays no part in admission and is handed to open_url
  // as a desktop id.
  if (!shell_open_admits(*path)) return call.reply.reject(not_allowed_to_open_path_text(*path));
  // Admission is decided before spawning. The copied path, program and reply go to a task that
  // runs open_url off the caller and settles the promise with its status.
  call.webview.app->spawn([path = *path, with = *with, reply = call.reply] {
    Status opened = open_url(path, with ? std::optional<std::string_view>(*with) : std::nullopt);
    if (opened) {
      reply.resolve(nullptr);
    } else {
      reply.reject(opened.error());
    }
  });
}

using Handler = void (*)(CommandCall&);

constexpr NamedHandler<Handler> kHandlers[] = {
    {"open", open_path},
};

}  // namespace

Status ShellPlugin::initialize(AppHandle& /*app*/, const Json& /*config*/) { return {}; }

// Names outside the table return false, leaving the command unhandled by this plug-in.
bool ShellPlugin::handle_command(std::string_view command, CommandCall& call) {
  const Handler* handler = find_handler<kHandlers>(command);
  if (!handler) return false;
  (*handler)(call);
  return true;
}

// Unlike the opener's, this page script is returned whatever the configuration.
std::optional<std::string> ShellPlugin::page_script() const { return shell_link_click_script(); }

}  // namespace kestrel::plugins
