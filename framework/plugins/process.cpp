#include "framework/plugins/process.h"

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"

namespace kestrel::plugins {
namespace {

void exit_program(CommandCall& call) {
  const auto* args = std::get_if<Json>(&call.args);
  int code = 0;
  if (args != nullptr && args->is_object() && args->contains("code")) {
    const Json& value = args->at("code");
    if (!value.is_number_integer()) {
      return call.reply.reject("invalid args `code` for command `exit`: expected an integer");
    }
    code = static_cast<int>(value.get<int64_t>());
  }
  // The page's promise settles before the process goes away (the reply is
  // sent now; the exit request is carried out by the loop afterwards).
  call.reply.resolve(nullptr);
  call.webview.app->exit(code);
}

void restart_program(CommandCall& call) {
  const AppHandle app = *call.webview.app;
  // Re-executed from the loop, after this call's own work is done; only a
  // failure comes back to the page.
  app.run_on_main_thread([app, reply = call.reply] {
    auto status = app.relaunch();
    reply.reject(status ? std::string("the program did not restart") : status.error());
  });
}

using Handler = void (*)(CommandCall&);

constexpr NamedHandler<Handler> kHandlers[] = {
    {"exit", exit_program},
    {"restart", restart_program},
};
static_assert(names_are_unique(kHandlers));

}  // namespace

Status ProcessPlugin::initialize(AppHandle&, const Json&) { return {}; }

bool ProcessPlugin::handle_command(std::string_view command, CommandCall& call) {
  const Handler* handler = find_handler<kHandlers>(command);
  if (!handler) return false;
  (*handler)(call);
  return true;
}

}  // namespace kestrel::plugins
