// The com.canonical.dbusmenu object of a tray icon's menu. Item 0 is the
// root; the menu's items are 1..n in their order.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "framework/base/gobject_ptr.h"
#include "framework/base/result.h"
#include "framework/tray/menu.h"

namespace kestrel::tray {

// Object path where export_object registers the menu and where set_menu's LayoutUpdated is emitted
// from.
inline constexpr const char* kMenuPath = "/MenuBar";

// Holds the menu and answers dbusmenu calls for it on one connection. Construct it, then call
// export_object; set_menu may be called at any time and uses the connection only for its signal.
// Not copyable, since the registration passes this as user data.
class DbusMenu {
 public:
  using ClickHandler = std::function<void(const std::string& item_id)>;
  DbusMenu(GDBusConnection* connection, Menu menu, ClickHandler on_click);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Registers the object at kMenuPath and keeps the registration id so the destructor and move_to
  // can remove it.
  Status export_object();
  // Exports the menu on `connection` instead (the old one was closed).
  Status move_to(GDBusConnection* connection);
  void set_menu(Menu menu);

 private:
  static void on_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);
  // The interface's methods, each answering its invocation.
  static void get_layout(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation);
  static void get_group_properties(DbusMenu* self, GVariant* params,
                                   GDBusMethodInvocation* invocation);
  static void get_property(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation);
  static void event(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation);
  static void event_group(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation);
  static void about_to_show(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation);
  static void about_to_show_group(DbusMenu* self, GVariant* params,
                                  GDBusMethodInvocation* invocation);
  GVariant* layout(int32_t id, int32_t depth, const char* const* names) const;
  GVariant* properties(int32_t id, const char* const* names) const;
  // Ids 0..n are known, 0 being the root; with three items, 3 is known, while 4 and -1 are not.
  bool known(int32_t id) const { return id >= 0 && size_t(id) <= menu_.items.size(); }
  void clicked(int32_t id);

  GObjectPtr<GDBusConnection> connection_;
  Menu menu_;
  ClickHandler on_click_;
  // Starts at 1 and grows by one per set_menu; each GetLayout reply carries it.
  uint32_t revision_ = 1;
  // 0 while not exported.
  guint registration_ = 0;
};

}  // namespace kestrel::tray
