/*
 * Builds the fixtures of the core tests. test_context fills an AppConfig with the identifier, name
 * and version that the command tests expect, leaves the optional parts empty and takes the command
 * authority from the service domain. build_test_app builds on the given backend and opens window
 * "main" at the service page. A failed build or window is reported through ADD_FAILURE and the
 * test goes on, so after a failed build `app` is empty and handle() must not be called.
 */
#include "framework/core/tests/support/test_app.h"

#include <gtest/gtest.h>

#include "context/default_capability.h"

namespace kestrel::test {

mirel::AppContext test_context(std::map<std::string, Json, std::less<>> plugin_settings) {
  mirel::AppConfig config;
  config.app_identifier = std::string(kTestIdentifier);
  config.product_name = "Core Test";
  config.app_version = "2.3.4";
  config.plugins = std::move(plugin_settings);
  mirel::PackageDescriptor package;
  package.display_name = "Core Test";
  return mirel::AppContext{std::move(config),
                           std::move(package),
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           mirel::build_command_authority(kServiceDomain),
                           {},
                           std::nullopt};
}

TestApp build_test_app(Builder builder, std::shared_ptr<testing::MemoryBackend> backend,
                       bool with_main_window, mirel::AppContext context) {
  TestApp out{std::move(backend), std::nullopt};
  auto app = builder.build(std::move(context));
  if (!app) {
    ADD_FAILURE() << "build failed: " << app.error();
    return out;
  }
  out.app.emplace(std::move(*app));
  if (with_main_window) {
    auto window =
        WindowBuilder(out.handle(), "main", *url::parse(kServicePage)).title("Main").build();
    if (!window) ADD_FAILURE() << "window failed: " << window.error();
  }
  return out;
}

}  // namespace kestrel::test
