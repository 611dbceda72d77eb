// The shell plug-in's page command `open`.
#include <string>

#include "framework/core/app.h"
#include "framework/page_scripts/link_click_scripts.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/plugin_args.h"
#include "framework/plugins/shell.h"

namespace kestrel::plugins {

Status ShellPlugin::initialize(AppHandle& /*app*/, const Json& /*config*/) { return {}; }

bool ShellPlugin::handle_command(std::string_view command, CommandCall& call) {
  if (command != "open") return false;
  const Json args = args_object(call);
  auto path = string_arg(args, "path", call.command);
  if (!path) {
    call.reply.reject(path.error());
    return true;
  }
  auto with = optional_string_arg(args, "with", call.command);
  if (!with) {
    call.reply.reject(with.error());
    return true;
  }
  if (!shell_open_admits(*path)) {
    call.reply.reject(not_allowed_to_open_path_text(*path));
    return true;
  }
  call.webview.app->spawn([path = *path, with = *with, reply = call.reply] {
    Status opened = open_url(path, with ? std::optional<std::string_view>(*with) : std::nullopt);
    if (opened) {
      reply.resolve(nullptr);
    } else {
      reply.reject(opened.error());
    }
  });
  return true;
}

std::optional<std::string> ShellPlugin::page_script() const {
  return std::string(shell_link_click_script());
}

}  // namespace kestrel::plugins
