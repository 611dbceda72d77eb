// The org.kde.StatusNotifierItem object of one tray icon, with its menu,
// owned name and registration with the StatusNotifierWatcher.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/base/gobject_ptr.h"
#include "framework/base/result.h"
#include "framework/core/image.h"
#include "framework/tray/dbus_menu.h"
#include "framework/tray/icon_pixmap.h"
#include "framework/tray/menu.h"
#include "framework/tray/tray_icon.h"

namespace kestrel {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kItemPath = "/StatusNotifierItem";

struct StatusNotifierItemSpec {
  std::string id;         // the framework's name of the tray icon
  std::string item_id;    // the item's Id, by which hosts keep their settings for it
  std::string icon_name;  // a theme icon's name, or empty
  std::string title;      // the Title, and the tooltip's text
  std::optional<Image> icon;
  Menu menu;
  std::function<void(const TrayIconEvent&)> on_event;
  std::function<void(const std::string& item_id)> on_menu_click;
};

// Lives on one connection at a time: when that connection closes, the item
// opens a session-bus connection of its own and registers again there.
class StatusNotifierItem : public std::enable_shared_from_this<StatusNotifierItem> {
 public:
  static Result<std::shared_ptr<StatusNotifierItem>> create(GDBusConnection* connection,
                                                            StatusNotifierItemSpec spec);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  const std::string& id() const { return spec_.id; }
  const std::string& bus_name() const { return bus_name_; }
  void set_menu(Menu menu) { menu_.set_menu(std::move(menu)); }

 private:
  StatusNotifierItem(GDBusConnection* connection, StatusNotifierItemSpec spec);
  // Exports the item on `connection_`, owns its name and follows the watcher.
  Status attach();
  // Drops what attach() set up (the connection itself stays).
  void detach();
  void connection_closed();
  void register_with_watcher();
  static void on_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* property, GError** error,
                                   gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  StatusNotifierItemSpec spec_;
  tray::DbusMenu menu_;
  tray::VariantPtr pixmap_;  // the icon at the sizes hosts draw, made once
  std::string bus_name_;
  guint registration_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  gulong closed_handler_ = 0;
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace kestrel
