/*
 * Tests pin the values make_app_config returns, one group of settings per test: identity and
 * plug-in configuration, app and security settings, build settings, and bundle settings. A final
 * test checks that two calls give equal configurations.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "context/app_config.h"

namespace mirel {
namespace {

using namespace kestrel;  // the context's types are the framework's

TEST(AppConfig, IdentityAndPluginConfiguration) {
  const AppConfig c = make_app_config();
  EXPECT_EQ(c.product_name, "Mirelhub Desktop");
  EXPECT_EQ(c.app_version, "1.0.7");
  EXPECT_EQ(c.app_identifier, build::kAppIdentifier);
  EXPECT_FALSE(c.schema.has_value());
  EXPECT_FALSE(c.main_executable_name.has_value());

  // The deep-link entry is the only plug-in configuration, and it registers one desktop URL
  // scheme.
  ASSERT_EQ(c.plugins.size(), 1u);
  const kestrel::Json expected = kestrel::Json::parse(R"({"desktop": {"schemes": ["mirel"]}})");
  EXPECT_EQ(c.plugins.at("deep-link"), expected);
  EXPECT_TRUE(c.plugins.at("deep-link").at("desktop").is_object());
}

TEST(AppConfig, AppAndSecuritySettings) {
  const AppSettings& app = make_app_config().app;
  EXPECT_TRUE(app.windows.empty());
  EXPECT_FALSE(app.tray_icon.has_value());
  EXPECT_TRUE(app.inject_global_api);
  // Only asserts that the two flags differ; together with the next line, it fixes
  // use_macos_private_api as set.
  EXPECT_NE(app.use_macos_private_api, app.use_gtk_app_id);  // one set, one clear
  EXPECT_FALSE(app.use_gtk_app_id);  // a GTK app id would make launches share one process

  const SecuritySettings& s = app.security;
  EXPECT_FALSE(s.content_security_policy.has_value());
  EXPECT_FALSE(s.dev_content_security_policy.has_value());
  EXPECT_FALSE(s.response_headers.has_value());
  ASSERT_EQ(s.capabilities.size(), 1u);
  // The capability is referred to by its name, not given inline, so the entry must hold the string
  // alternative.
  ASSERT_TRUE(std::holds_alternative<std::string>(s.capabilities[0]));
  EXPECT_EQ(std::get<std::string>(s.capabilities[0]), "default");
  EXPECT_EQ(s.keep_asset_policy, KeepAssetPolicy(false));
  // The asset protocol scope must be the plain list alternative, and that list must be empty.
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(s.asset_protocol.scope));
  EXPECT_TRUE(std::get<std::vector<std::string>>(s.asset_protocol.scope).empty());
  EXPECT_FALSE(s.asset_protocol.enable);
  EXPECT_EQ(s.pattern.kind, PatternKind::brownfield);
  EXPECT_FALSE(s.pattern.isolation_dir.has_value());
  EXPECT_FALSE(s.freeze_object_prototype);
}

TEST(AppConfig, BuildSettings) {
  const BuildSettings b = make_app_config().build;
  EXPECT_TRUE(b.additional_watch_folders.empty());
  ASSERT_TRUE(b.dev_url.has_value());
  EXPECT_EQ(b.dev_url->scheme(), "http");
  EXPECT_EQ(b.dev_url->hostname(), "localhost");
  EXPECT_EQ(b.dev_url->port_number(), 1420);
  EXPECT_EQ(b.dev_url->pathname(), "/");
  // The serialized URL gains a trailing slash from the "/" path.
  EXPECT_EQ(b.dev_url->href(), "http://localhost:1420/");
  // One expectation covers all five optional fields; it fails if any one is set but does not say
  // which.
  EXPECT_FALSE(b.features || b.before_dev_command || b.before_build_command ||
               b.before_bundle_command || b.runner);
  ASSERT_TRUE(b.frontend_dist.has_value());
  ASSERT_TRUE(std::holds_alternative<FrontendFolder>(*b.frontend_dist));
  EXPECT_EQ(std::get<FrontendFolder>(*b.frontend_dist).path, "../dist");
  EXPECT_FALSE(b.remove_unused_commands);
}

TEST(AppConfig, BundleSettings) {
  const BundleSettings b = make_app_config().bundle;
  const std::vector<std::string> icons = {"icons/32x32.png",      "icons/128x128.png",
                                          "icons/128x128@2x.png", "icons/icon.png",
                                          "icons/icon.icns",      "icons/icon.ico"};
  EXPECT_EQ(b.icon, icons);
  EXPECT_FALSE(b.windows.webview_install_mode.fixed_runtime_folder.has_value());
  // Any install mode except a fixed runtime is accepted, and no fixed runtime folder may be set.
  EXPECT_NE(b.windows.webview_install_mode.kind, WebviewInstallMode::Kind::fixed_runtime);
  EXPECT_FALSE(b.publisher || b.homepage || b.resources || b.copyright || b.license ||
               b.license_file || b.category || b.file_associations || b.short_description ||
               b.long_description || b.external_bin);
  EXPECT_FALSE(b.windows.digest_algorithm || b.windows.certificate_thumbprint ||
               b.windows.timestamp_url || b.windows.sign_command || b.windows.wix ||
               b.windows.nsis);
  EXPECT_TRUE(b.appimage.files.empty());
  EXPECT_TRUE(b.deb.files.empty());
  EXPECT_EQ(b.rpm.release, "1");
  EXPECT_EQ(b.macos.minimum_system_version, "10.13");
  EXPECT_EQ(b.macos.dmg.window_width, 660u);
  EXPECT_EQ(b.macos.dmg.window_height, 400u);
  // The extra parentheses keep the comma inside the braces from splitting the macro arguments.
  EXPECT_EQ(b.macos.dmg.app_position, (Position{180, 170}));
  EXPECT_EQ(b.macos.dmg.application_folder_position, (Position{480, 170}));
  EXPECT_EQ(b.ios.minimum_system_version, "14.0");
  EXPECT_EQ(b.android.min_sdk_version, 24u);
}

// Two calls in one process must compare equal, so the configuration holds nothing that varies
// between calls.
TEST(AppConfig, SameInEveryRun) { EXPECT_EQ(make_app_config(), make_app_config()); }

}  // namespace
}  // namespace mirel
