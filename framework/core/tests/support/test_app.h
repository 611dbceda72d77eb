// Helpers of the core tests: an application context with the program's real
// command authority, and a built application on the in-memory backend.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "context/app_context.h"
#include "framework/core/app.h"
#include "framework/core/testing/memory_backend.h"

namespace kestrel::test {

inline constexpr std::string_view kServiceDomain = "mirelhub.com";
inline constexpr std::string_view kServicePage = "https://mirelhub.com/en/login";
inline constexpr std::string_view kForeignPage = "https://example.com/";
inline constexpr std::string_view kTestIdentifier = "com.mirelhub.coretest";

// Capability "default" of the program (window "main"), no plug-in settings
// unless given.
mirel::AppContext test_context(std::map<std::string, Json, std::less<>> plugin_settings = {});

struct TestApp {
  std::shared_ptr<testing::MemoryBackend> backend;
  std::optional<App> app;
  AppHandle handle() const { return app->handle(); }
};

// Builds on a fresh memory backend (the calling thread becomes the loop
// thread) and opens window "main" when `with_main_window`.
TestApp build_test_app(Builder builder, std::shared_ptr<testing::MemoryBackend> backend,
                       bool with_main_window = true, mirel::AppContext context = test_context());

}  // namespace kestrel::test
