// The framework's test application: an application context with a small
// manifest of its own, and a built application on the in-memory backend.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "framework/core/app_context.h"
#include "framework/core/builder.h"
#include "framework/testing/memory_backend.h"

namespace kestrel::test {

inline constexpr std::string_view kServiceDomain = "service.example";
inline constexpr std::string_view kServicePage = "https://service.example/en/login";
inline constexpr std::string_view kForeignPage = "https://example.com/";
inline constexpr std::string_view kTestIdentifier = "com.example.coretest";

// The test manifest: the commands the framework's tests call, granted to
// window "main" from the local content, the service domain and its
// subdomains; the opener's default URL scope.
CommandAuthority test_command_authority();

// The test manifest, no plug-in settings unless given.
AppContext test_context(std::map<std::string, Json, std::less<>> plugin_settings = {});

struct TestApp {
  std::shared_ptr<testing::MemoryBackend> backend;
  std::optional<App> app;
  AppHandle handle() const { return app->handle(); }
};

// Builds on a fresh memory backend (the calling thread becomes the loop
// thread) and opens window "main" when `with_main_window`.
TestApp build_test_app(Builder builder, std::shared_ptr<testing::MemoryBackend> backend,
                       bool with_main_window = true, AppContext context = test_context());

}  // namespace kestrel::test
