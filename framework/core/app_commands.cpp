// The app plug-in's page commands: what the application is.
#include <glib.h>

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"
#include "framework/core/core_plugins.h"

namespace kestrel {
namespace {

// A version set in the config wins; otherwise the package's semantic version is printed.
std::string app_version(const AppContext& context) {
  if (context.config.app_version) return *context.config.app_version;
  return context.package.semantic_version.to_string();
}

// A product name set in the config wins over the package's display name.
std::string app_name(const AppContext& context) {
  if (context.config.product_name) return *context.config.product_name;
  return context.package.display_name;
}

// How the program was installed, as far as it can tell: an AppImage says so
// in its environment; otherwise it is not known (null).
Json bundle_type() {
  // Only presence is checked, so the variable counts even when its value is empty.
  if (g_getenv("APPIMAGE") != nullptr) return "appimage";
  return nullptr;
}

using Handler = void (*)(CommandCall&);

// The context is reached through the calling web view's application handle.
const AppContext& context_of(const CommandCall& call) { return call.webview.app->context(); }

// Each handler resolves its reply at once and ignores any arguments of the call.
constexpr NamedHandler<Handler> kHandlers[] = {
    {"version", [](CommandCall& call) { call.reply.resolve(app_version(context_of(call))); }},
    {"name", [](CommandCall& call) { call.reply.resolve(app_name(context_of(call))); }},
    {"identifier",
     [](CommandCall& call) { call.reply.resolve(context_of(call).config.app_identifier); }},
    {"framework_version",
     [](CommandCall& call) { call.reply.resolve(std::string(kFrameworkVersion)); }},
    {"bundle_type", [](CommandCall& call) { call.reply.resolve(bundle_type()); }},
    {"supports_multiple_windows", [](CommandCall& call) { call.reply.resolve(true); }},
};
// Rejects a table with a repeated command name at compile time.
static_assert(names_are_unique(kHandlers));

class AppPlugin : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  // Returns false without replying when the name is not in the table; returns true once the
  // handler has resolved the reply.
  bool handle_command(std::string_view command, CommandCall& call) override {
    const Handler* handler = find_handler<kHandlers>(command);
    if (!handler) return false;
    (*handler)(call);
    return true;
  }
};

}  // namespace

// Each call creates a separate plugin instance; the plugin holds no state.
std::shared_ptr<Plugin> make_app_plugin() { return std::make_shared<AppPlugin>(); }

}  // namespace kestrel
