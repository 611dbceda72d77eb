// The shell plug-in ("shell"): its page command `open` hands a URL to the
// system's default handler when the plug-in's own scope admits it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/base/result.h"
#include "framework/core/plugin.h"

namespace kestrel::plugins {

// The default scope of `open`: absolute http, https, mailto and tel URLs.
bool shell_open_admits(std::string_view path);

// "Not allowed to open path {}".
std::string not_allowed_to_open_path_text(std::string_view path);

class ShellPlugin : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  Status initialize(AppHandle& app, const Json& config) override;
  bool handle_command(std::string_view command, CommandCall& call) override;
  std::optional<std::string> page_script() const override;
};

}  // namespace kestrel::plugins
