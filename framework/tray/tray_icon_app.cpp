// Building a tray icon for a running application (a session-bus connection
// of its own, kept alive by the application). Apart from tray_icon.cpp so the
// D-Bus part can be used without the application core.
#include <mutex>
#include <vector>

#include "framework/core/session_bus.h"
#include "framework/tray/status_notifier_item.h"
#include "framework/tray/tray_icon.h"

namespace kestrel {
namespace {

// The application's tray icons, kept until it ends.
struct TrayIcons {
  std::mutex mutex;
  std::vector<TrayIcon> icons;
};

}  // namespace

Result<TrayIcon> TrayIconBuilder::build(const AppHandle& app) {
  if (!title_) {
    const auto& name = app.context().config.product_name;
    title_ = name ? *name : id_;
  }
  if (!application_id_ && !app.context().config.app_identifier.empty()) {
    application_id_ = app.context().config.app_identifier;
  }
  // A connection of the tray's own, which no other message can make the bus
  // drop; should it close anyway, the item moves to a new one.
  auto bus = open_own_session_bus();
  if (!bus) return fail("no session bus for the tray icon: " + bus.error());
  auto icon = build_on(bus->get(), app);
  if (!icon) return icon;
  auto icons = app.state<TrayIcons>();
  if (!icons) {
    icons = std::make_shared<TrayIcons>();
    app.manage(icons);
  }
  std::lock_guard lock(icons->mutex);
  icons->icons.push_back(*icon);
  return icon;
}

}  // namespace kestrel
