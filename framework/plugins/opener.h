// The opener plug-in ("opener"): hands URLs to the system's default handler
// (GIO) and shows items in the file manager.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/access/command_authority.h"
#include "framework/base/result.h"
#include "framework/core/plugin.h"
#include "framework/plugins/own_bus_connection.h"

namespace kestrel::plugins {

// The longest URL or path handed on; a longer one fails as a name too long
// ("File name too long (os error 36)").
inline constexpr size_t kOpenerTextLimit = 64 * 1024;

// Opens `url` with the system's default handler, or with the installed
// application whose desktop id is `with` ("org.example.App" or
// "org.example.App.desktop"). Returns once the handler has been started.
// Failures with an errno behind them read "{} (os error {})".
Status open_url(std::string_view url, std::optional<std::string_view> with = std::nullopt);

// Shows the given files selected in their folders (org.freedesktop.FileManager1),
// asking over `bus`. Paths must be absolute.
Status reveal_items_in_dir(OwnBusConnection& bus, const std::vector<std::string>& paths);

// Whether the opener's scope admits opening `url` (with `with`, if given):
// allow entries {"url": glob} match the whole URL text and only when no
// program is asked for; a matching deny entry wins.
bool opener_scope_admits(const Scope& scope, std::string_view url,
                         std::optional<std::string_view> with);

// "Not allowed to open url " followed by the URL.
std::string not_allowed_to_open_url_text(std::string_view url);

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(bool link_click_handling) : link_click_handling_(link_click_handling) {}
  std::string_view name() const override { return "opener"; }
  Status initialize(AppHandle& app, const Json& config) override;
  bool handle_command(std::string_view command, CommandCall& call) override;
  std::optional<std::string> page_script() const override;

 private:
  bool link_click_handling_;
  // File-manager requests go over a connection of their own.
  std::shared_ptr<OwnBusConnection> bus_ = std::make_shared<OwnBusConnection>();
};

}  // namespace kestrel::plugins
