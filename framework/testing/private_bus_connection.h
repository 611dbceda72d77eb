// A test's connection of its own to the session bus, apart from GIO's shared
// one: a second client, as a panel or another program would be.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace kestrel::testing {

inline GDBusConnection* connect_private() {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_TRUE(connection) << (error ? error->message : "");
  return connection;
}

}  // namespace kestrel::testing
