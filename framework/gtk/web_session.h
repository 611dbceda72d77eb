// The WebKit side shared by every window: one web context (custom schemes,
// web process extension, sandbox paths) and one persistent network session
// whose data and cache live in the application's XDG folders.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/base/gobject_ptr.h"
#include "framework/base/result.h"
#include "framework/gtk/rendering_choice.h"

namespace kestrel::gtk {

inline constexpr const char* kLocalScheme = "kestrel";
inline constexpr const char* kLocalHost = "localhost";
inline constexpr const char* kContentUrl = "kestrel://localhost/";

struct WebSessionConfig {
  std::string app_identifier;
  std::string web_extension_dir;
  // The folders looked in for it, named when it is missing.
  std::vector<std::string> web_extension_searched;
  std::function<std::optional<std::vector<uint8_t>>(std::string_view path)> local_asset;
  RenderingChoice rendering;
  // Host names whose http(s) pages would count as local content; every
  // request to them is refused in the web process.
  std::vector<std::string> local_host_names;
};

class WebSession {
 public:
  static Result<std::unique_ptr<WebSession>> create(WebSessionConfig config);
  ~WebSession();

  WebKitWebContext* context() const { return context_.get(); }
  WebKitNetworkSession* network() const { return network_.get(); }
  // The secret the extension puts into refused navigations.
  const std::string& secret() const { return secret_; }
  const RenderingChoice& rendering() const { return config_.rendering; }

 private:
  explicit WebSession(WebSessionConfig config) : config_(std::move(config)) {}
  static void serve_local(WebKitURISchemeRequest* request, gpointer self);
  static void serve_refusal(WebKitURISchemeRequest* request, gpointer self);

  WebSessionConfig config_;
  std::string secret_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitNetworkSession> network_;
};

}  // namespace kestrel::gtk
