/*
 * Opens private session-bus connections by reading the bus address from the environment, then
 * having GIO connect to it, either blocking or asynchronously. Both paths end in `adopted`, which
 * turns a null connection into a failure carrying GError's message, and otherwise turns
 * exit-on-close off before taking ownership. The async path hands the callback to GIO's C callback
 * on the heap, and that callback deletes it after its one run.
 */
#include "framework/core/session_bus.h"

#include <memory>
#include <string>
#include <utility>

namespace kestrel {
namespace {

// These flags make the connection authenticate as a client and register with the bus daemon, which
// a connection opened from a bare address does not do unless asked.
constexpr auto kClientFlags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// The session bus's address (from the environment; no bus is contacted).
Result<std::string> session_bus_address() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return fail(std::string(error->message));
  return std::string(address);
}

Result<GObjectPtr<GDBusConnection>> adopted(GDBusConnection* connection, GError* error) {
  // A null connection with no GError still fails, with a fixed text.
  if (!connection) return fail(std::string(error ? error->message : "no session bus"));
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return adopt(connection);
}

}  // namespace

Result<GObjectPtr<GDBusConnection>> open_own_session_bus() {
  auto address = session_bus_address();
  if (!address) return fail(std::move(address).error());
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address->c_str(), kClientFlags, nullptr, nullptr, &error);
  return adopted(connection, error);
}

void open_own_session_bus_async(GCancellable* cancellable, SessionBusOpened done) {
  auto address = session_bus_address();
  if (!address) {
    done(fail(std::move(address).error()));
    return;
  }
  auto* pending = new SessionBusOpened(std::move(done));
  g_dbus_connection_new_for_address(
      address->c_str(), kClientFlags, nullptr, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Taking the pointer back into a unique_ptr frees the callback after its single call,
        // whether the connection opened, failed or was cancelled.
        std::unique_ptr<SessionBusOpened> done(static_cast<SessionBusOpened*>(data));
        g_autoptr(GError) error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        (*done)(adopted(connection, error));
      },
      pending);
}

}  // namespace kestrel
