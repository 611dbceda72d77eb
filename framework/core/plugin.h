// Plug-ins: named units that are initialised at build and answer their page
// commands ("plugin:<name>|<command>").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "framework/core/invoke.h"

namespace kestrel {

class AppHandle;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;

  // Called at build, in registration order, with the plug-in's section of the
  // configuration's plug-in settings (JSON null when there is none).
  virtual Status initialize(AppHandle& app, const Json& config) = 0;

  // A granted page command of this plug-in (the part after "|"). Returns false
  // when the plug-in does not know the command; the router then answers
  // "Command {} not found". Runs on the event-loop thread; long work goes to a
  // task and answers from there.
  virtual bool handle_command(std::string_view command, CommandCall& call) = 0;

  // A page script of the plug-in's own added to every frame after the global
  // API scripts (the opener's link-click handling, for example).
  virtual std::optional<std::string> page_script() const { return std::nullopt; }
};

}  // namespace kestrel
