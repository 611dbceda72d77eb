#include "framework/plugins/process.h"

#include "framework/core/app.h"

namespace kestrel::plugins {

Status ProcessPlugin::initialize(AppHandle&, const Json&) { return {}; }

bool ProcessPlugin::handle_command(std::string_view command, CommandCall& call) {
  const auto* args = std::get_if<Json>(&call.args);
  if (command == "exit") {
    int code = 0;
    if (args != nullptr && args->is_object() && args->contains("code")) {
      const Json& value = args->at("code");
      if (!value.is_number_integer()) {
        call.reply.reject("invalid args `code` for command `exit`: expected an integer");
        return true;
      }
      code = static_cast<int>(value.get<int64_t>());
    }
    // The page's promise settles before the process goes away (the reply is
    // sent now; the exit request is carried out by the loop afterwards).
    call.reply.resolve(nullptr);
    call.webview.app->exit(code);
    return true;
  }
  if (command == "restart") {
    const AppHandle app = *call.webview.app;
    // Re-executed from the loop, after this call's own work is done; only a
    // failure comes back to the page.
    app.run_on_main_thread([app, reply = call.reply] {
      auto status = app.relaunch();
      reply.reject(status ? std::string("the program did not restart") : status.error());
    });
    return true;
  }
  return false;
}

}  // namespace kestrel::plugins
