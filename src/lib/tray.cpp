/*
 * Builds the tray icon and its two-item menu, and routes their events to the shared window
 * handlers. `build_tray_icon` decodes the embedded PNG, ending the process if that fails. It then
 * registers the two handlers below, which a click or a menu choice reaches with the application
 * handle. The menu ids come from the same shell constants that `handle_tray_menu_event` compares
 * against. Those constants keep the menu and the handler in step.
 */
#include "src/lib/tray.h"

#include <string>

#include "framework/core/image.h"
#include "src/lib/shell_constants.h"
#include "src/lib/tray_image.h"
#include "src/lib/window_handlers.h"

namespace mirel {

// Item order is Open, separator, Quit; the tray menu test checks these three positions.
kestrel::Menu tray_menu() {
  kestrel::Menu menu;
  menu.items.push_back(kestrel::MenuItem::normal(std::string(shell::kTrayOpenId),
                                                 "Open " + std::string(shell::kProductName)));
  menu.items.push_back(kestrel::MenuItem::separator());
  menu.items.push_back(kestrel::MenuItem::normal(std::string(shell::kTrayQuitId), "Quit"));
  return menu;
}

kestrel::Result<kestrel::TrayIcon> build_tray_icon(const kestrel::AppHandle& app) {
  kestrel::Menu menu = tray_menu();
  // Decoding happens before the builder runs, so a bad image stops the process instead of
  // producing a failed `Result`.
  kestrel::Image image = expect_tray_icon(kestrel::image_from_png_bytes(tray_png_bytes()));
  return kestrel::TrayIconBuilder(std::string(shell::kTrayIconId))
      .icon(std::move(image))
      .menu(std::move(menu))
      .show_menu_on_left_click(true)
      .on_tray_icon_event(handle_tray_icon_event)
      .on_menu_event(handle_tray_menu_event)
      .build(app);
}

void handle_tray_icon_event(const kestrel::TrayIcon& tray, const kestrel::TrayIconEvent& event) {
  using Event = kestrel::TrayIconEvent;
  // Only the release of a left-button click shows the window. A press, other buttons, double
  // clicks and pointer moves do nothing, so one click asks for the window only once.
  if (event.kind == Event::Kind::click && event.button == Event::Button::left &&
      event.button_state == Event::ButtonState::up) {
    show_main_window(tray.app_handle());
  }
}

// Ids are compared exactly, so "Open" or "open " matches neither branch and is ignored.
void handle_tray_menu_event(const kestrel::AppHandle& app, const kestrel::MenuEvent& event) {
  if (event.id == shell::kTrayOpenId) {
    show_main_window(app);
  } else if (event.id == shell::kTrayQuitId) {
    // The 0 given here is the status that `run_and_return` reports.
    app.exit(0);
  }
}

}  // namespace mirel
