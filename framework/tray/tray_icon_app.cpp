// Building a tray icon for a running application (session bus, kept alive by
// the application). Apart from tray_icon.cpp so the D-Bus part can be used
// without the application core.
#include <mutex>
#include <vector>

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
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail(std::string("no session bus for the tray icon: ") + error->message);
  auto icon = build_on(bus, app);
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
