// The configuration record of a program, as the framework receives it. The
// program fills it with constants of its build.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/base/json.h"
#include "framework/config/bundle_settings.h"
#include "framework/url/url.h"

namespace kestrel {

// How page-to-native calls are carried: directly, or through an isolation frame.
enum class PatternKind { brownfield, isolation };

// One policy text, or directive name -> sources.
using ContentSecurityPolicy =
    std::variant<std::string, std::map<std::string, std::vector<std::string>, std::less<>>>;

// A capability written out whole inside the configuration.
struct InlineCapability {
  std::string identifier;
  std::string description;
  bool local = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<Json> permissions;
  std::vector<std::string> remote_urls;
  std::optional<std::vector<std::string>> platforms;
  friend bool operator==(const InlineCapability&, const InlineCapability&) = default;
};

// A capability entry: a reference by identifier, or a whole capability.
using CapabilityEntry = std::variant<std::string, InlineCapability>;

// Either one flag, or the directive names the framework must leave alone.
using KeepAssetPolicy = std::variant<bool, std::vector<std::string>>;

struct AssetScopeLists {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<bool> require_literal_leading_dot;
  friend bool operator==(const AssetScopeLists&, const AssetScopeLists&) = default;
};

struct AssetProtocol {
  // Allowed paths, or allow and deny lists.
  std::variant<std::vector<std::string>, AssetScopeLists> scope;
  bool enable = false;
  friend bool operator==(const AssetProtocol&, const AssetProtocol&) = default;
};

struct SecurityPattern {
  PatternKind kind = PatternKind::brownfield;
  std::optional<std::string> isolation_dir;  // isolation only
  friend bool operator==(const SecurityPattern&, const SecurityPattern&) = default;
};

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> content_security_policy;
  std::optional<ContentSecurityPolicy> dev_content_security_policy;
  std::optional<std::map<std::string, std::string, std::less<>>> response_headers;
  std::vector<CapabilityEntry> capabilities;
  KeepAssetPolicy keep_asset_policy = false;
  AssetProtocol asset_protocol;
  SecurityPattern pattern;
  bool freeze_object_prototype = false;
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

// A window the framework would open at start-up.
struct WindowDescription {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  friend bool operator==(const WindowDescription&, const WindowDescription&) = default;
};

// A tray icon the framework would build at start-up.
struct TrayIconDescription {
  std::optional<std::string> id;
  std::string icon_path;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  friend bool operator==(const TrayIconDescription&, const TrayIconDescription&) = default;
};

struct AppSettings {
  SecuritySettings security;
  std::vector<WindowDescription> windows;  // the shell builds the main window itself
  std::optional<TrayIconDescription> tray_icon;
  bool use_macos_private_api = false;
  bool inject_global_api = false;
  bool use_gtk_app_id = false;
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

struct HookCommand {
  std::string script;
  std::optional<std::string> cwd;
  friend bool operator==(const HookCommand&, const HookCommand&) = default;
};

struct FrontendFolder {
  std::string path;
  friend bool operator==(const FrontendFolder&, const FrontendFolder&) = default;
};
// Where the front end comes from: a URL, a folder, or a list of files.
using FrontendDist = std::variant<url::Url, FrontendFolder, std::vector<std::string>>;

struct BuildSettings {
  std::vector<std::string> additional_watch_folders;
  std::optional<url::Url> dev_url;
  std::optional<std::vector<std::string>> features;
  std::optional<HookCommand> before_dev_command;
  std::optional<HookCommand> before_build_command;
  std::optional<HookCommand> before_bundle_command;
  std::optional<std::string> runner;
  std::optional<FrontendDist> frontend_dist;
  bool remove_unused_commands = false;
  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

struct AppConfig {
  AppSettings app;
  BundleSettings bundle;
  std::string app_identifier;  // reverse-domain; names the data, local data and log folders
  BuildSettings build;
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_executable_name;
  std::optional<std::string> app_version;
  std::map<std::string, Json, std::less<>> plugins;  // "deep-link" -> {"desktop": ...}
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

}  // namespace kestrel
