// Tray icons: a StatusNotifierItem with a dbusmenu menu on the session bus.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/base/result.h"
#include "framework/core/app_handle.h"
#include "framework/core/image.h"
#include "framework/tray/menu.h"

namespace kestrel {

struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  enum class ButtonState { up, down };
  struct Position {
    double x = 0, y = 0;
  };
  struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
  };

  Kind kind = Kind::click;
  std::string id;                // the tray icon's identifier
  Position position;             // pointer position as the host reports it
  Rect rect;                     // the icon's rectangle; unknown (zero) on this platform
  Button button = Button::left;  // clicks only
  ButtonState button_state = ButtonState::up;  // clicks only
};

class StatusNotifierItem;

// A built tray icon; cheap to copy. The application keeps every built icon
// alive until it ends.
class TrayIcon {
 public:
  TrayIcon(std::shared_ptr<StatusNotifierItem> item, AppHandle app)
      : item_(std::move(item)), app_(std::move(app)) {}
  const std::string& id() const;
  const AppHandle& app_handle() const { return app_; }
  // The item's well-known name on the session bus.
  const std::string& bus_name() const;
  // Replaces the menu (hosts are told the layout changed).
  void set_menu(Menu menu) const;

 private:
  std::shared_ptr<StatusNotifierItem> item_;
  AppHandle app_;
};

using TrayIconEventHandler = std::function<void(const TrayIcon&, const TrayIconEvent&)>;
using MenuEventHandler = std::function<void(const AppHandle&, const MenuEvent&)>;

class TrayIconBuilder {
 public:
  explicit TrayIconBuilder(std::string id);
  TrayIconBuilder& icon(Image image);
  TrayIconBuilder& menu(Menu menu);
  // The item's Title and tooltip; the product name of the application when
  // not set.
  TrayIconBuilder& title(std::string title);
  // The item's Id (hosts keep their settings for the item under it) and its
  // IconName (the theme icon, which hosts draw at any size; the icon image
  // stays for hosts that cannot find it): the application identifier when
  // not set. The icon's own id() stays the builder's id.
  TrayIconBuilder& application_id(std::string identifier);
  // StatusNotifierItem hosts open the menu on a right click and send a left
  // click as Activate; an item marked menu-only would lose that Activate, so
  // this setting is kept but the item is never marked menu-only.
  TrayIconBuilder& show_menu_on_left_click(bool on);
  TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler handler);
  TrayIconBuilder& on_menu_event(MenuEventHandler handler);

  // Registers the item on a session-bus connection of its own, on the
  // event-loop thread (its handlers run there). Succeeds without a
  // StatusNotifierWatcher: the item registers itself when one appears.
  Result<TrayIcon> build(const AppHandle& app);
  // The same on a given connection, with the handlers running on the
  // calling thread's default main context. Should the connection close, the
  // item registers again on a new connection of its own.
  Result<TrayIcon> build_on(GDBusConnection* connection, const AppHandle& app);

 private:
  std::string id_;
  std::optional<Image> icon_;
  Menu menu_;
  std::optional<std::string> title_;
  std::optional<std::string> application_id_;
  bool menu_on_left_click_ = true;
  TrayIconEventHandler on_icon_event_;
  MenuEventHandler on_menu_event_;
};

}  // namespace kestrel
