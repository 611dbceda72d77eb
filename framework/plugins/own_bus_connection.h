// A session-bus connection of one plug-in's own (see framework/core/
// session_bus.h): opened at its first use and again after the bus dropped it.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <mutex>

#include "framework/base/result.h"

namespace kestrel::plugins {

class OwnBusConnection {
 public:
  // The open connection, opening a new one when there is none or the last
  // one was closed. Callable from any thread.
  Result<std::shared_ptr<GDBusConnection>> get();

 private:
  std::mutex mutex_;
  std::shared_ptr<GDBusConnection> connection_;
};

}  // namespace kestrel::plugins
