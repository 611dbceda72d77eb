/*
 * Keeps one session-bus connection, opened lazily and reopened once closed, handed to callers as a
 * shared_ptr under a mutex.
 */
#include "framework/plugins/own_bus_connection.h"

#include "framework/core/session_bus.h"

namespace kestrel::plugins {

Result<std::shared_ptr<GDBusConnection>> OwnBusConnection::get() {
  std::lock_guard lock(mutex_);
  // Callers still holding the closed one keep it alive.
  if (!connection_ || g_dbus_connection_is_closed(connection_.get())) {
    auto opened = open_own_session_bus();
    if (!opened) return fail(std::move(opened).error());
    connection_ = std::shared_ptr<GDBusConnection>(std::move(*opened));
  }
  return connection_;
}

}  // namespace kestrel::plugins
