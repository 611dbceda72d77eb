/*
 * Builds the application the framework tests run against. execution_contexts gives a local context
 * and remote contexts for the service domain and its subdomains. test_command_authority lists each
 * granted command once per context for window "main" and adds the opener's default URL scope.
 * test_context wraps that authority with fixed app metadata, and build_test_app builds the app on
 * the given backend and can open the main window. Failures go to gtest through ADD_FAILURE instead
 * of being thrown, so a test keeps running and sees an empty result.
 */
#include "framework/testing/test_app.h"

#include <gtest/gtest.h>

#include <array>

#include "framework/base/hand_out_schemes.h"
#include "framework/url/url_record.h"

namespace kestrel::test {
namespace {

// One manifest entry: a command key and how many times its grants are listed.
struct GrantedCommand {
  std::string_view key;
  unsigned runs;  // how many times the run of three contexts repeats
};

// In byte order.
constexpr std::array<GrantedCommand, 66> kGrantedCommands = {{
    {"get_network_status", 1},
    {"list_offline_drafts", 1},
    {"plugin:app|bundle_type", 1},
    {"plugin:app|framework_version", 1},
    {"plugin:app|identifier", 1},
    {"plugin:app|name", 1},
    {"plugin:app|register_listener", 1},
    {"plugin:app|supports_multiple_windows", 1},
    {"plugin:app|version", 1},
    {"plugin:deep-link|get_current", 1},
    {"plugin:event|emit", 3},
    {"plugin:event|emit_to", 2},
    {"plugin:event|listen", 3},
    {"plugin:event|unlisten", 2},
    {"plugin:image|new", 1},
    {"plugin:menu|get", 1},
    {"plugin:menu|new", 1},
    {"plugin:menu|text", 1},
    {"plugin:notification|get_active", 1},
    {"plugin:notification|is_permission_granted", 1},
    {"plugin:notification|notify", 1},
    {"plugin:notification|permission_state", 1},
    {"plugin:notification|request_permission", 1},
    {"plugin:notification|show", 1},
    {"plugin:opener|open_url", 1},
    {"plugin:path|basename", 1},
    {"plugin:path|dirname", 1},
    {"plugin:path|extname", 1},
    {"plugin:path|is_absolute", 1},
    {"plugin:path|join", 1},
    {"plugin:path|normalize", 1},
    {"plugin:path|resolve", 1},
    {"plugin:path|resolve_directory", 1},
    {"plugin:process|exit", 1},
    {"plugin:process|restart", 1},
    {"plugin:resources|close", 1},
    {"plugin:shell|open", 1},
    {"plugin:store|clear", 1},
    {"plugin:store|delete", 1},
    {"plugin:store|entries", 1},
    {"plugin:store|get", 1},
    {"plugin:store|get_store", 1},
    {"plugin:store|has", 1},
    {"plugin:store|keys", 1},
    {"plugin:store|length", 1},
    {"plugin:store|load", 1},
    {"plugin:store|reload", 1},
    {"plugin:store|reset", 1},
    {"plugin:store|save", 1},
    {"plugin:store|set", 1},
    {"plugin:store|values", 1},
    {"plugin:tray|new", 1},
    {"plugin:tray|set_title", 1},
    {"plugin:window|close", 1},
    {"plugin:window|current_monitor", 1},
    {"plugin:window|get_all_windows", 1},
    {"plugin:window|hide", 1},
    {"plugin:window|inner_size", 1},
    {"plugin:window|is_minimized", 1},
    {"plugin:window|is_visible", 1},
    {"plugin:window|set_focus", 1},
    {"plugin:window|show", 1},
    {"plugin:window|title", 1},
    {"plugin:window|unminimize", 1},
    {"save_offline_draft", 1},
    {"show_notification", 1},
}};

std::vector<ExecutionContext> execution_contexts() {
  std::vector<ExecutionContext> contexts = {ExecutionContext::make_local()};
  const std::string domain(kServiceDomain);
  for (const std::string& text : {"https://" + domain + "/**", "https://*." + domain + "/**"}) {
    auto pattern = url::compile_grant_pattern(text);
    if (!pattern) ADD_FAILURE() << "pattern " << text << ": " << pattern.error();
    contexts.push_back(ExecutionContext::make_remote(
        text, pattern ? std::make_shared<const url::UrlPattern>(std::move(*pattern)) : nullptr));
  }
  return contexts;
}

}  // namespace

// Each command gets runs × 3 grants, all for the window glob "main" with the other grant fields
// empty. For example, plugin:event|emit with runs 3 gets nine grants: local, domain, subdomains,
// repeated three times.
CommandAuthority test_command_authority() {
  const std::vector<ExecutionContext> contexts = execution_contexts();
  auto main_window = url::Glob::compile("main");
  if (!main_window) ADD_FAILURE() << "glob: " << main_window.error();
  GrantTable granted;
  for (const GrantedCommand& command : kGrantedCommands) {
    std::vector<CommandGrant> entries;
    for (unsigned run = 0; run < command.runs; ++run) {
      for (const ExecutionContext& context : contexts) {
        entries.push_back(CommandGrant{context, {*main_window}, {}, std::nullopt});
      }
    }
    granted.emplace(std::string(command.key), std::move(entries));
  }
  std::vector<Json> default_urls;
  // The opener's default scope: every URL of a hand-out scheme.
  for (std::string_view scheme : kHandOutSchemes) {
    const std::string url =
        std::string(scheme) + (url::detail::is_special_scheme(scheme) ? "://*" : ":*");
    default_urls.push_back(Json::object({{"url", url}}));
  }
  std::map<std::string, Scope, std::less<>> global_scopes;
  global_scopes.emplace("opener", Scope{std::move(default_urls), {}});
  // Only the granted table and the global scopes are filled; the other collection arguments are
  // passed empty.
  return CommandAuthority({}, std::move(granted), {}, {}, std::move(global_scopes), false);
}

// The identifier, product name and version are fixed so tests can compare against them. Plug-in
// settings are taken as given, and the command authority is built anew on each call.
AppContext test_context(std::map<std::string, Json, std::less<>> plugin_settings) {
  AppConfig config;
  config.app_identifier = std::string(kTestIdentifier);
  config.product_name = "Core Test";
  config.app_version = "2.3.4";
  config.plugins = std::move(plugin_settings);
  PackageDescriptor package;
  package.display_name = "Core Test";
  return AppContext{std::move(config), std::move(package),       std::nullopt, std::nullopt,
                    std::nullopt,      test_command_authority(), {},           std::nullopt};
}

// The backend is stored before building, so TestApp keeps it alive even when the build fails. In
// that case app stays empty, and handle() must not be called.
TestApp build_test_app(Builder builder, std::shared_ptr<testing::MemoryBackend> backend,
                       bool with_main_window, AppContext context) {
  TestApp out{std::move(backend), std::nullopt};
  auto app = builder.build(std::move(context));
  if (!app) {
    ADD_FAILURE() << "build failed: " << app.error();
    return out;
  }
  out.app.emplace(std::move(*app));
  // The main window loads kServicePage, which the remote contexts' domain pattern covers. A window
  // error is reported, but the app is still returned.
  if (with_main_window) {
    auto window =
        WindowBuilder(out.handle(), "main", *url::parse(kServicePage)).title("Main").build();
    if (!window) ADD_FAILURE() << "window failed: " << window.error();
  }
  return out;
}

}  // namespace kestrel::test
