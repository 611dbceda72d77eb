// The deep-link plug-in ("deep-link"): records the URL the process was
// started with and tells the program about deep-link URLs.
//
// Launch argument rule (run when the plug-in is initialised): when the
// plug-in's settings have a "desktop" section (one object or a list of them,
// each with "schemes": [..]) and exactly one argument follows the program
// path, that argument is parsed as a URL; when its scheme (lower case after
// parsing) is one of the desktop schemes, the plug-in records [url] as its
// current URLs and emits kDeepLinkNewUrlEvent with the list of URL texts.
//
// Usage from the program:
//   auto deep_link = app.state<kestrel::plugins::DeepLink>();
//   deep_link->on_open_url([](std::vector<kestrel::url::Url> urls) { ... });
//   auto current = deep_link->get_current();  // Result<optional<vector<Url>>>
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/builder.h"
#include "framework/core/plugin.h"
#include "framework/url/url.h"

namespace kestrel::plugins {

inline constexpr std::string_view kDeepLinkPluginName = "deep-link";
// Emitted with a JSON array of URL texts.
inline constexpr std::string_view kDeepLinkNewUrlEvent = "deep-link://new-url";

// The plug-in's state, managed on the application (app.state<DeepLink>()).
// Thread-safe.
class DeepLink {
 public:
  explicit DeepLink(AppHandle app) : app_(std::move(app)) {}

  // The URLs recorded at launch (or by a later set_current); nullopt when
  // none was recorded.
  Result<std::optional<std::vector<url::Url>>> get_current() const;

  // Calls `hook` for every "deep-link://new-url" event that reaches the
  // application from now on (native or page emission), on the emitting
  // thread. Events whose payload is not a JSON array of URL texts that all
  // parse are dropped without calling the hook.
  void on_open_url(std::function<void(std::vector<url::Url>)> hook) const;

  // Replaces the current URLs and emits the new-URL event with them.
  void set_current(std::vector<url::Url> urls);

 private:
  AppHandle app_;
  mutable std::mutex mutex_;
  std::optional<std::vector<url::Url>> current_;
};

// The desktop schemes of the plug-in's settings: config["desktop"] as one
// object or a list of objects, each with a "schemes" array of strings.
std::vector<std::string> desktop_schemes(const Json& config);

// The launch argument rule: `argv` with the program path first. Returns the
// URL to record, or nullopt.
std::optional<url::Url> launch_deep_link(std::span<const std::string> argv,
                                         std::span<const std::string> schemes);

// Reads a new-URL event payload: a JSON array of URL texts that all parse.
std::optional<std::vector<url::Url>> parse_new_url_payload(std::string_view payload_json);

// The plug-in; register it with Builder::plugin(std::make_shared<DeepLinkPlugin>()).
// Page command: "get_current" (the current URLs as an array of texts, or null).
class DeepLinkPlugin : public Plugin {
 public:
  std::string_view name() const override { return kDeepLinkPluginName; }
  Status initialize(AppHandle& app, const Json& config) override;
  bool handle_command(std::string_view command, CommandCall& call) override;

 private:
  std::shared_ptr<DeepLink> state_;
};

}  // namespace kestrel::plugins
