/*
 * The process's path into the program. app_main answers the information requests without starting
 * anything. Otherwise run_app builds the GTK backend with the web extension directory, registers
 * the plug-ins, the command dispatcher and setup_app, and runs the event loop with the application
 * context. Exceptions that escape run_app are passed to stop_start_up.
 */
#include "src/lib/start_up.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "context/start_up_failure.h"
#include "framework/core/builder.h"
#include "framework/core/startup_mark.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/plugins/deep_link.h"
#include "framework/plugins/notification.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/process.h"
#include "framework/plugins/shell.h"
#include "framework/plugins/store.h"
#include "src/commands/dispatch_command.h"
#include "src/lib/command_line.h"
#include "src/lib/setup.h"

#ifndef KESTREL_WEB_EXTENSION_BUILD_DIR
// Empty text when the build defines no directory.
#define KESTREL_WEB_EXTENSION_BUILD_DIR ""
#endif

namespace mirel {
namespace {

constexpr std::string_view kWebExtensionName = "mirel_web_extension";

std::shared_ptr<kestrel::Backend> make_backend() {
  kestrel::gtk::GtkBackendOptions options;
  options.web_extension_dir =
      kestrel::gtk::find_web_extension_dir(kWebExtensionName, KESTREL_WEB_EXTENSION_BUILD_DIR);
  return kestrel::gtk::make_gtk_backend(std::move(options));
}

}  // namespace

void run_app() {
  kestrel::Builder builder(make_backend());
  // The plug-ins are registered before setup_app runs; its deep-link step reads the deep-link
  // plug-in's state and does nothing without it.
  builder.plugin(std::make_shared<kestrel::plugins::DeepLinkPlugin>())
      .plugin(std::make_shared<kestrel::plugins::NotificationPlugin>())
      .plugin(std::make_shared<kestrel::plugins::OpenerPlugin>(/*link_click_handling=*/true))
      .plugin(std::make_shared<kestrel::plugins::ProcessPlugin>())
      .plugin(std::make_shared<kestrel::plugins::ShellPlugin>())
      .plugin(kestrel::plugins::StoreBuilder().build())
      .invoke_handler(dispatch_command)
      .setup(setup_app);
  builder.run(build_app_context(embedded_asset_table()));
}

int app_main(int argc, char** argv) {
  kestrel::startup_mark("main");
  // Answered before anything starts: no display is opened for them.
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  // Returns 0 or 1 when the sole argument asked for help or the version.
  if (auto status = answer_information_request(args, stdout)) return *status;
  // Errors travel as values; anything thrown that still reaches this point
  // ends the process like any other fatal start-up error.
  try {
    run_app();
  } catch (const std::exception& e) {
    stop_start_up(e.what());
  } catch (...) {
    stop_start_up("unknown fatal error");
  }
}

}  // namespace mirel
