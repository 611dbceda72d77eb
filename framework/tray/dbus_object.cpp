/*
 * Parses introspection XML and registers a vtable for its first interface at a path on a
 * connection. Either failure becomes an error Result whose message names the interface or the
 * object.
 */
#include "framework/tray/dbus_object.h"

#include <string>

namespace kestrel::tray {

Result<guint> export_dbus_object(GDBusConnection* connection, const char* introspection_xml,
                                 const char* path, const GDBusInterfaceVTable* vtable,
                                 gpointer user_data, std::string_view interface_label,
                                 std::string_view object_label) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) info = g_dbus_node_info_new_for_xml(introspection_xml, &error);
  if (!info) return fail(std::string(interface_label) + " interface: " + error->message);
  const guint registration = g_dbus_connection_register_object(
      connection, path, info->interfaces[0], vtable, user_data, nullptr, &error);
  if (!registration) {
    return fail("cannot export the " + std::string(object_label) + ": " + error->message);
  }
  return registration;
}

}  // namespace kestrel::tray
