// The app plug-in's page commands: what the application is.
#include <glib.h>

#include "framework/core/app.h"
#include "framework/core/core_plugins.h"

namespace kestrel {
namespace {

std::string app_version(const AppContext& context) {
  if (context.config.app_version) return *context.config.app_version;
  return context.package.semantic_version.to_string();
}

std::string app_name(const AppContext& context) {
  if (context.config.product_name) return *context.config.product_name;
  return context.package.display_name;
}

// How the program was installed, as far as it can tell: an AppImage says so
// in its environment; otherwise it is not known (null).
Json bundle_type() {
  if (g_getenv("APPIMAGE") != nullptr) return "appimage";
  return nullptr;
}

class AppPlugin : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  bool handle_command(std::string_view command, CommandCall& call) override {
    const AppContext& context = call.webview.app->context();
    if (command == "version") {
      call.reply.resolve(app_version(context));
    } else if (command == "name") {
      call.reply.resolve(app_name(context));
    } else if (command == "identifier") {
      call.reply.resolve(context.config.app_identifier);
    } else if (command == "framework_version") {
      call.reply.resolve(std::string(kFrameworkVersion));
    } else if (command == "bundle_type") {
      call.reply.resolve(bundle_type());
    } else if (command == "supports_multiple_windows") {
      call.reply.resolve(true);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::shared_ptr<Plugin> make_app_plugin() { return std::make_shared<AppPlugin>(); }

}  // namespace kestrel
