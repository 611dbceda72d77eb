#include "context/app_config.h"

#include "build_settings.h"
#include "context/start_up_failure.h"

namespace mirel {
namespace {

using kestrel::AppConfig;
using kestrel::AppSettings;
using kestrel::BuildSettings;
using kestrel::BundleSettings;
using kestrel::FrontendFolder;
using kestrel::PatternKind;
using kestrel::SecuritySettings;
using kestrel::WebviewInstallMode;

constexpr std::string_view kProductName = "Mirelhub Desktop";
constexpr std::string_view kAppVersion = build::kVersion;
constexpr std::string_view kDevServerUrl = "http://localhost:1420/";
constexpr std::string_view kFrontendDist = "../dist";
constexpr std::string_view kDeepLinkScheme = "mirel";

SecuritySettings security_settings() {
  SecuritySettings s;
  // No content security policy, no development policy, no extra headers.
  s.capabilities.emplace_back(std::string("default"));
  s.keep_asset_policy = false;
  s.asset_protocol.scope = std::vector<std::string>{};
  s.asset_protocol.enable = false;
  s.pattern.kind = PatternKind::brownfield;
  s.freeze_object_prototype = false;
  return s;
}

AppSettings app_settings() {
  AppSettings a;
  a.security = security_settings();
  // No windows and no tray icon: the shell's set-up step builds both.
  a.use_macos_private_api = true;  // carried as given; nothing on Linux reads it
  a.inject_global_api = true;
  // Left clear: as a GTK application id the identifier would make the
  // application unique, and every launch must stay a process of its own.
  a.use_gtk_app_id = false;
  return a;
}

BuildSettings build_settings() {
  BuildSettings b;
  auto dev_url = kestrel::url::parse(kDevServerUrl);
  if (!dev_url) {
    stop_start_up("invalid development server URL \"" + std::string(kDevServerUrl) +
                  "\": " + dev_url.error());
  }
  b.dev_url = std::move(*dev_url);
  b.frontend_dist = FrontendFolder{std::string(kFrontendDist)};
  return b;
}

BundleSettings bundle_settings() {
  BundleSettings b;
  b.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
            "icons/icon.png",  "icons/icon.icns",   "icons/icon.ico"};
  // Names no fixed runtime folder: the system's web view is used as found.
  b.windows.webview_install_mode = {WebviewInstallMode::Kind::download_bootstrapper, true,
                                    std::nullopt};
  return b;
}

}  // namespace

AppConfig make_app_config() {
  AppConfig c;
  c.app = app_settings();
  c.bundle = bundle_settings();
  c.app_identifier = std::string(build::kAppIdentifier);
  c.build = build_settings();
  c.product_name = std::string(kProductName);
  c.app_version = std::string(kAppVersion);
  c.plugins.emplace(
      "deep-link",
      kestrel::Json::object(
          {{"desktop", kestrel::Json::object(
                           {{"schemes", kestrel::Json::array({std::string(kDeepLinkScheme)})}})}}));
  return c;
}

}  // namespace mirel
