// Session-bus connections of our own, apart from GIO's shared one: a
// connection the bus daemon drops (a message over its size limit, say) then
// costs only its owner, never the process, and its owner opens a new one.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "framework/base/gobject_ptr.h"
#include "framework/base/result.h"

namespace kestrel {

using SessionBusOpened = std::function<void(Result<GObjectPtr<GDBusConnection>>)>;

// Opens a new connection to the session bus with exit-on-close off. Fails
// with GIO's text when there is no session bus.
Result<GObjectPtr<GDBusConnection>> open_own_session_bus();

// The same without waiting: `done` runs once, in the calling thread's default
// main context (also when `cancellable` is cancelled, with the error).
void open_own_session_bus_async(GCancellable* cancellable, SessionBusOpened done);

}  // namespace kestrel
