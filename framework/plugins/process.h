// The process plug-in ("process"): page commands that end or restart the
// program.
//   "plugin:process|exit"    {code?: integer}  -> application exit with code (0 default)
//   "plugin:process|restart" {}                -> the program runs anew (execv of
//       /proc/self/exe) with AppHandle's restart arguments: the launch
//       arguments without a deep-link argument, which is one-shot
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/plugin.h"

namespace kestrel::plugins {

inline constexpr std::string_view kProcessPluginName = "process";

class ProcessPlugin : public Plugin {
 public:
  std::string_view name() const override { return kProcessPluginName; }
  Status initialize(AppHandle& app, const Json& config) override;
  bool handle_command(std::string_view command, CommandCall& call) override;
};

}  // namespace kestrel::plugins
