// Routing of page calls: the permission check, then the plug-in named in the
// command or the program's invoke handler.
#pragma once

#include <memory>
#include <string_view>

#include "framework/core/app_core.h"
#include "framework/core/invoke.h"
#include "framework/core/plugin.h"

namespace kestrel {

// Routes one page call (event-loop thread).
void route_call(const std::shared_ptr<AppCore>& core, InvokeRequest request, ReplyChannel reply);

// The plug-in that answers "plugin:<name>|..." or null.
std::shared_ptr<Plugin> find_plugin(const AppCore& core, std::string_view name);

}  // namespace kestrel
