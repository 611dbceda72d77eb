/*
 * Builds the program's command authority around one capability: a table that grants each listed
 * command to the window "main" in every execution context. The key list is fixed at compile time,
 * and static assertions check its order, its plug-in and bare key counts, and its entry totals.
 * default_capability_grants builds the execution contexts once per call: the local content, then
 * one compiled URL pattern per text from remote_pattern_texts, with no pattern for the subdomain
 * text when the host is an IP. Each key then receives its runs copies of the whole context list.
 * build_command_authority adds the catalogues, the empty denied table and command scopes, and the
 * opener's global URL scope.
 */
#include "context/default_capability.h"

#include <array>
#include <numeric>

#include "context/catalogues/catalogues.h"
#include "context/start_up_failure.h"

namespace mirel {
namespace {

// A row of the capability table. With runs set to 3, a key such as plugin:event|emit gets 3 × 3 =
// 9 entries in a release build and 3 × 5 = 15 with the development origins.
struct GrantedCommand {
  std::string_view key;  // "plugin:<plug-in>|<command>", or a bare program command
  unsigned runs;         // how many times the run of five contexts repeats
};

// Capability "default": every granted command key in byte order.
constexpr std::array<GrantedCommand, 139> kGrantedCommands = {{
    {"delete_offline_draft", 1},
    {"get_network_status", 1},
    {"list_offline_drafts", 1},
    {"open_external_url", 1},
    {"plugin:app|bundle_type", 1},
    {"plugin:app|framework_version", 1},
    {"plugin:app|identifier", 1},
    {"plugin:app|name", 1},
    {"plugin:app|register_listener", 1},
    {"plugin:app|remove_listener", 1},
    {"plugin:app|supports_multiple_windows", 1},
    {"plugin:app|version", 1},
    {"plugin:deep-link|get_current", 1},
    {"plugin:event|emit", 3},
    {"plugin:event|emit_to", 2},
    {"plugin:event|listen", 3},
    {"plugin:event|unlisten", 2},
    {"plugin:image|from_bytes", 1},
    {"plugin:image|from_path", 1},
    {"plugin:image|new", 1},
    {"plugin:image|rgba", 1},
    {"plugin:image|size", 1},
    {"plugin:menu|append", 1},
    {"plugin:menu|create_default", 1},
    {"plugin:menu|get", 1},
    {"plugin:menu|insert", 1},
    {"plugin:menu|is_checked", 1},
    {"plugin:menu|is_enabled", 1},
    {"plugin:menu|items", 1},
    {"plugin:menu|new", 1},
    {"plugin:menu|popup", 1},
    {"plugin:menu|prepend", 1},
    {"plugin:menu|remove", 1},
    {"plugin:menu|remove_at", 1},
    {"plugin:menu|set_accelerator", 1},
    {"plugin:menu|set_as_app_menu", 1},
    {"plugin:menu|set_as_help_menu_for_nsapp", 1},
    {"plugin:menu|set_as_window_menu", 1},
    {"plugin:menu|set_as_windows_menu_for_nsapp", 1},
    {"plugin:menu|set_checked", 1},
    {"plugin:menu|set_enabled", 1},
    {"plugin:menu|set_icon", 1},
    {"plugin:menu|set_text", 1},
    {"plugin:menu|text", 1},
    {"plugin:notification|batch", 1},
    {"plugin:notification|cancel", 1},
    {"plugin:notification|check_permissions", 1},
    {"plugin:notification|create_channel", 1},
    {"plugin:notification|delete_channel", 1},
    {"plugin:notification|get_active", 1},
    {"plugin:notification|get_pending", 1},
    {"plugin:notification|is_permission_granted", 1},
    {"plugin:notification|list_channels", 1},
    {"plugin:notification|notify", 1},
    {"plugin:notification|permission_state", 1},
    {"plugin:notification|register_action_types", 1},
    {"plugin:notification|register_listener", 1},
    {"plugin:notification|remove_active", 1},
    {"plugin:notification|request_permission", 1},
    {"plugin:notification|show", 1},
    {"plugin:opener|open_url", 1},
    {"plugin:opener|reveal_item_in_dir", 1},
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
    {"plugin:tray|get_by_id", 1},
    {"plugin:tray|new", 1},
    {"plugin:tray|remove_by_id", 1},
    {"plugin:tray|set_icon", 1},
    {"plugin:tray|set_icon_as_template", 1},
    {"plugin:tray|set_icon_with_as_template", 1},
    {"plugin:tray|set_menu", 1},
    {"plugin:tray|set_show_menu_on_left_click", 1},
    {"plugin:tray|set_temp_dir_path", 1},
    {"plugin:tray|set_title", 1},
    {"plugin:tray|set_tooltip", 1},
    {"plugin:tray|set_visible", 1},
    {"plugin:webview|get_all_webviews", 1},
    {"plugin:webview|internal_toggle_devtools", 1},
    {"plugin:webview|webview_position", 2},
    {"plugin:webview|webview_size", 2},
    {"plugin:window|activity_name", 1},
    {"plugin:window|available_monitors", 1},
    {"plugin:window|close", 1},
    {"plugin:window|current_monitor", 1},
    {"plugin:window|cursor_position", 1},
    {"plugin:window|get_all_windows", 1},
    {"plugin:window|hide", 1},
    {"plugin:window|inner_position", 1},
    {"plugin:window|inner_size", 1},
    {"plugin:window|internal_toggle_maximize", 1},
    {"plugin:window|is_always_on_top", 1},
    {"plugin:window|is_closable", 1},
    {"plugin:window|is_decorated", 1},
    {"plugin:window|is_enabled", 1},
    {"plugin:window|is_focused", 1},
    {"plugin:window|is_fullscreen", 1},
    {"plugin:window|is_maximizable", 1},
    {"plugin:window|is_maximized", 1},
    {"plugin:window|is_minimizable", 1},
    {"plugin:window|is_minimized", 1},
    {"plugin:window|is_resizable", 1},
    {"plugin:window|is_visible", 1},
    {"plugin:window|monitor_from_point", 1},
    {"plugin:window|outer_position", 1},
    {"plugin:window|outer_size", 1},
    {"plugin:window|primary_monitor", 1},
    {"plugin:window|scale_factor", 1},
    {"plugin:window|scene_identifier", 1},
    {"plugin:window|set_focus", 1},
    {"plugin:window|show", 1},
    {"plugin:window|theme", 1},
    {"plugin:window|title", 1},
    {"plugin:window|unminimize", 1},
    {"save_offline_draft", 1},
    {"show_notification", 1},
}};

// Checks that each key is strictly greater than the one before, so there are no duplicates and
// every insert lands at the end. Bare keys sort around the plug-in keys by their first byte:
// "open_external_url" comes before "plugin:", and "save_offline_draft" comes after.
constexpr bool keys_ascending() {
  for (size_t i = 1; i < kGrantedCommands.size(); ++i) {
    if (!(kGrantedCommands[i - 1].key < kGrantedCommands[i].key)) return false;
  }
  return true;
}
// Counts the keys whose "plugin:" prefix matches the flag; the comparison adds 1 on a match and 0
// otherwise.
constexpr size_t count_keys(bool plugin) {
  size_t n = 0;
  for (const auto& g : kGrantedCommands) n += g.key.starts_with("plugin:") == plugin;
  return n;
}
// Sums the repeat counts. The 139 rows plus 8 extra runs (emit and listen +2 each; emit_to,
// unlisten, webview_position and webview_size +1 each) give 147.
constexpr size_t count_runs() {
  size_t n = 0;
  for (const auto& g : kGrantedCommands) n += g.runs;
  return n;
}
static_assert(keys_ascending());
static_assert(count_keys(true) == 133 && count_keys(false) == 6);
// 147 runs times 3 release contexts gives 441 entries; times 5 gives 735. Changing any runs value
// or context count breaks these assertions.
static_assert(count_runs() * kReleaseContextCount == 441);
static_assert(count_runs() * kDevelopmentContextCount == 735);
// Pins the development-origin rule at compile time: a loopback name passes and an ordinary domain
// does not.
static_assert(grants_development_origins("localhost") &&
              !grants_development_origins("mirelhub.com"));

// Unwraps a compile result, or ends start-up with a message of the form cannot compile URL pattern
// "<text>": <error>. Because stop_start_up never returns, the dereference is reached only on
// success.
template <class T>
T compiled_or_stop(kestrel::Result<T> result, std::string_view what, std::string_view text) {
  if (!result) {
    stop_start_up("cannot compile " + std::string(what) + " \"" + std::string(text) +
                  "\": " + result.error());
  }
  return std::move(*result);
}

// An IP address has no subdomains; "*." before one is no valid host pattern.
bool is_ip_address(std::string_view host) {
  auto url = kestrel::url::parse("https://" + std::string(host) + "/");
  return url.ok() && (url->host_kind() == kestrel::url::HostKind::ipv4 ||
                      url->host_kind() == kestrel::url::HostKind::ipv6);
}

// Pattern syntax characters (the colons of an IPv6 address) are escaped so
// that the host stands for itself.
std::string escaped_for_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each of the nine listed characters gets a leading backslash, so "[::1]" becomes "[\:\:1]".
    // Brackets and dots are left as they are.
    if (std::string_view(":*(){}?+\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The execution contexts of the capability, in their order; remote patterns
// compiled once and shared by every entry. For a service host that is an IP
// address the subdomain context keeps its place in each run but has no
// pattern, so it admits no page.
std::vector<ExecutionContext> execution_contexts(std::string_view service_domain) {
  const std::vector<std::string> texts = remote_pattern_texts(service_domain);
  const bool no_subdomains = is_ip_address(service_domain);
  std::vector<ExecutionContext> contexts;
  // One local context plus one per remote text: 3 in a release build, 5 with the development
  // origins.
  contexts.reserve(texts.size() + 1);
  contexts.push_back(ExecutionContext::make_local());
  for (size_t i = 0; i < texts.size(); ++i) {
    std::shared_ptr<const kestrel::url::UrlPattern> pattern;
    if (!(i == 1 && no_subdomains)) {
      pattern = std::make_shared<const kestrel::url::UrlPattern>(
          compiled_or_stop(kestrel::url::compile_grant_pattern(texts[i]), "URL pattern", texts[i]));
    }
    contexts.push_back(ExecutionContext::make_remote(texts[i], std::move(pattern)));
  }
  return contexts;
}

}  // namespace

std::vector<std::string> remote_pattern_texts(std::string_view service_domain) {
  const std::string domain = escaped_for_pattern(service_domain);
  std::vector<std::string> texts = {"https://" + domain + "/**", "https://*." + domain + "/**"};
  if (grants_development_origins(service_domain)) {
    texts.push_back("http://localhost:3000/**");
    texts.push_back("http://127.0.0.1:3000/**");
  }
  return texts;
}

GrantTable default_capability_grants(std::string_view service_domain) {
  // The contexts and the main-window glob are compiled once here and copied into every entry, so a
  // bad pattern stops start-up before any table is built.
  const std::vector<ExecutionContext> contexts = execution_contexts(service_domain);
  const kestrel::url::Glob main_window = compiled_or_stop(
      kestrel::url::Glob::compile(kMainWindowGlob), "window glob", kMainWindowGlob);

  GrantTable table;
  for (const GrantedCommand& command : kGrantedCommands) {
    std::vector<CommandGrant> entries;
    // Each run repeats the whole context list in order, so a key's entries cycle through local,
    // service, subdomain and any development origins again and again.
    entries.reserve(command.runs * contexts.size());
    for (unsigned run = 0; run < command.runs; ++run) {
      for (const ExecutionContext& context : contexts) {
        // Every entry is limited to the window glob "main", with no webview glob and no command
        // scope id.
        entries.push_back(CommandGrant{context, {main_window}, {}, std::nullopt});
      }
    }
    // Keys arrive in ascending order, so table.end() is always the right insertion hint.
    table.emplace_hint(table.end(), std::string(command.key), std::move(entries));
  }
  return table;
}

CommandAuthority build_command_authority(std::string_view service_domain) {
  CatalogueMap catalogues = build_catalogue_map();
  GrantTable granted = default_capability_grants(service_domain);
  GrantTable denied;
  std::map<uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;
  // The opener's global scope allows the same four URL patterns as its allow-default-urls
  // permission and denies none.
  global_scopes.emplace("opener", Scope{opener_default_url_scope(), {}});
  const bool program_commands_need_grant = false;
  return CommandAuthority(std::move(catalogues), std::move(granted), std::move(denied),
                          std::move(command_scopes), std::move(global_scopes),
                          program_commands_need_grant);
}

}  // namespace mirel
