// The tray icon "main-tray" with its menu, and its handlers.
#pragma once

#include "framework/base/result.h"
#include "framework/core/app_handle.h"
#include "framework/tray/menu.h"
#include "framework/tray/tray_icon.h"

namespace mirel {

// "open" ("Open Mirelhub Desktop"), a separator, "quit" ("Quit").
kestrel::Menu tray_menu();

// Builds the tray icon from the embedded image; the framework keeps it.
kestrel::Result<kestrel::TrayIcon> build_tray_icon(const kestrel::AppHandle& app);

// A left-button release over the icon shows the main window.
void handle_tray_icon_event(const kestrel::TrayIcon& tray, const kestrel::TrayIconEvent& event);

// "open" shows the main window, "quit" ends the process with status 0.
void handle_tray_menu_event(const kestrel::AppHandle& app, const kestrel::MenuEvent& event);

}  // namespace mirel
