/*
 * Implements FakeTrayWatcher on a private bus connection of its own. The constructor exports an
 * object at kPath that accepts RegisterStatusNotifierItem with an empty reply and answers
 * IsStatusNotifierHostRegistered from host_, then takes the well-known name. own() spins the
 * default main context until the name is acquired; release() gives it up. set_host() changes the
 * property and signals the change, and forge_host_registered() sends the same signal from a second
 * connection.
 */
#include "framework/testing/fake_tray_watcher.h"

#include <gtest/gtest.h>

#include "framework/testing/private_bus_connection.h"

namespace kestrel::testing {
namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";

// The signal goes to no destination, so every matching subscriber gets it; the flush makes sure it
// has left the connection before the caller goes on.
void emit_host_registered(GDBusConnection* connection) {
  g_dbus_connection_emit_signal(connection, nullptr, kPath, kName, "StatusNotifierHostRegistered",
                                nullptr, nullptr);
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

}  // namespace

// Polls the default main context without blocking until `done` holds or 20 seconds pass;
// ASSERT_TRUE then records a fatal failure and returns from this function only, not from the
// calling test.
void spin_until(const std::function<bool()>& done) {
  gint64 give_up = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(done());
}

FakeTrayWatcher::FakeTrayWatcher(bool host) : connection_(connect_private()), host_(host) {
  static const char* xml = R"XML(<node><interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <signal name="StatusNotifierHostRegistered"/>
    </interface></node>)XML";
  g_autoptr(GDBusNodeInfo) info = g_dbus_node_info_new_for_xml(xml, nullptr);
  // Every method call gets an empty reply. The getter reads host_ on each property read, so
  // set_host(..., false) changes what readers see without telling them.
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
         GDBusMethodInvocation* invocation,
         gpointer) { g_dbus_method_invocation_return_value(invocation, nullptr); },
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
         gpointer self) -> GVariant* {
        return g_variant_new_boolean(static_cast<FakeTrayWatcher*>(self)->host_);
      },
      nullptr,
      {}};
  // Runs before own(), so the object is already there once the name has an owner.
  registration_ = g_dbus_connection_register_object(connection_, kPath, info->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  own();
}

FakeTrayWatcher::~FakeTrayWatcher() {
  release();
  g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

// A pending or held name is left alone. owned_ is reset so the spin waits for this acquisition,
// not an earlier one; if the name is never acquired, spin_until fails the test after its bound.
void FakeTrayWatcher::own() {
  if (owner_) return;
  owned_ = false;
  owner_ = g_bus_own_name_on_connection(
      connection_, kName, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<FakeTrayWatcher*>(self)->owned_ = true;
      },
      nullptr, this, nullptr);
  spin_until([this] { return owned_; });
}

// Clearing owner_ lets a later own() ask for the name again; the flush sends the release out
// before returning.
void FakeTrayWatcher::release() {
  if (!owner_) return;
  g_bus_unown_name(owner_);
  owner_ = 0;
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

// host_ is set before any signal, so a reader reacting to the signal already gets the new value. A
// host leaving is announced only as a PropertiesChanged with false.
void FakeTrayWatcher::set_host(bool host, bool announce) {
  host_ = host;
  if (!announce) return;
  if (host) {
    emit_host_registered(connection_);
    return;
  }
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "IsStatusNotifierHostRegistered",
                        g_variant_new_boolean(FALSE));
  g_dbus_connection_emit_signal(connection_, nullptr, kPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", kName, &changed, nullptr), nullptr);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

// Uses a second connection, so the signal's sender is not the connection that owns the watcher
// name; emit_host_registered flushes before the connection is closed.
void FakeTrayWatcher::forge_host_registered() {
  GDBusConnection* other = connect_private();
  emit_host_registered(other);
  g_dbus_connection_close_sync(other, nullptr, nullptr);
  g_object_unref(other);
}

}  // namespace kestrel::testing
