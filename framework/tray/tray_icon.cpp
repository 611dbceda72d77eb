/*
 * Implements TrayIcon as a small handle that forwards to a shared StatusNotifierItem, and
 * TrayIconBuilder, whose chainable setters only store options. build_on fills unset options with
 * defaults, wraps the user handlers so they also receive the application handle, creates the item
 * on the given connection and returns a TrayIcon sharing ownership of it. Only the icon-event
 * wrapper needs the item, which it reaches through a weak pointer filled in after creation.
 */
#include "framework/tray/tray_icon.h"

#include "framework/tray/status_notifier_item.h"

namespace kestrel {

const std::string& TrayIcon::id() const { return item_->id(); }
const std::string& TrayIcon::bus_name() const { return item_->bus_name(); }
void TrayIcon::set_menu(Menu menu) const { item_->set_menu(std::move(menu)); }

TrayIconBuilder::TrayIconBuilder(std::string id) : id_(std::move(id)) {}

TrayIconBuilder& TrayIconBuilder::icon(Image image) {
  icon_ = std::move(image);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
  menu_ = std::move(menu);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::application_id(std::string identifier) {
  application_id_ = std::move(identifier);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool on) {
  menu_on_left_click_ = on;
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_tray_icon_event(TrayIconEventHandler handler) {
  on_icon_event_ = std::move(handler);
  return *this;
}

TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
  on_menu_event_ = std::move(handler);
  return *this;
}

Result<TrayIcon> TrayIconBuilder::build_on(GDBusConnection* connection, const AppHandle& app) {
  if (!connection) return fail("no session bus for the tray icon");
  // The handlers reach the icon through a weak link: the icon owns them.
  auto self = std::make_shared<std::weak_ptr<StatusNotifierItem>>();
  StatusNotifierItemSpec spec;
  spec.id = id_;
  // Without an application id, the item id and title fall back to the builder id and the icon name
  // stays empty; with application id "app.one" set, both item id and icon name become "app.one".
  spec.item_id = application_id_.value_or(id_);
  spec.icon_name = application_id_.value_or("");
  spec.title = title_.value_or(id_);
  spec.icon = icon_;
  spec.menu = menu_;
  if (on_icon_event_) {
    spec.on_event = [self, app, handler = on_icon_event_](const TrayIconEvent& event) {
      if (auto item = self->lock()) handler(TrayIcon(item, app), event);
    };
  }
  if (on_menu_event_) {
    // The menu wrapper needs only the application handle, so it holds no link to the item.
    spec.on_menu_click = [app, handler = on_menu_event_](const std::string& item_id) {
      handler(app, MenuEvent{item_id});
    };
  }
  auto item = StatusNotifierItem::create(connection, std::move(spec));
  if (!item) return fail(item.error());
  *self = *item;
  return TrayIcon(std::move(*item), app);
}

}  // namespace kestrel
