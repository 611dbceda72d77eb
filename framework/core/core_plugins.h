// The framework's own plug-ins, registered before the program's at build:
// path, event, window, webview, app, resources, image, menu, tray and the
// channel plug-in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/plugin.h"

namespace kestrel {

inline constexpr std::string_view kChannelPluginName = "__kestrel_channel__";

std::vector<std::shared_ptr<Plugin>> make_core_plugins();

std::shared_ptr<Plugin> make_event_plugin();
std::shared_ptr<Plugin> make_app_plugin();
std::shared_ptr<Plugin> make_path_plugin();
std::shared_ptr<Plugin> make_window_plugin();
std::shared_ptr<Plugin> make_webview_plugin();

// The call's arguments as JSON (null for a raw-bytes body).
const Json& call_args(const CommandCall& call);

// A string member of the arguments, or the argument error as a failure.
Result<std::string> string_arg(const CommandCall& call, std::string_view command,
                               std::string_view key);

}  // namespace kestrel
