// Exporting one D-Bus interface, described by introspection XML, at a path.
#pragma once

#include <gio/gio.h>

#include <string_view>

#include "framework/base/result.h"

namespace kestrel::tray {

// Registers `vtable` (which must outlive the registration) for the first
// interface of `introspection_xml` at `path` and gives the registration id.
// Errors name the interface as `interface_label` and the object as
// `object_label` ("tray menu").
Result<guint> export_dbus_object(GDBusConnection* connection, const char* introspection_xml,
                                 const char* path, const GDBusInterfaceVTable* vtable,
                                 gpointer user_data, std::string_view interface_label,
                                 std::string_view object_label);

}  // namespace kestrel::tray
