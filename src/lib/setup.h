// The set-up step: creates the main window, the tray icon and the listeners
// once the event loop is ready.
#pragma once

#include "framework/base/result.h"
#include "framework/core/builder.h"

namespace mirel {

// Called once by the framework on the event-loop thread. An error stops the
// process (status 101).
kestrel::Status setup_app(kestrel::App& app);

}  // namespace mirel
