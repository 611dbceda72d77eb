// Close-to-hide and bringing the main window back.
#pragma once

#include "framework/core/app_handle.h"
#include "framework/core/window.h"

namespace mirel {

// Unminimizes, shows and focuses the window "main", each error dropped;
// nothing when the window is missing. Usable from any thread.
void show_main_window(const kestrel::AppHandle& app);

// A close request of the main window hides it instead; other events do nothing.
void handle_main_window_event(const kestrel::Window& main_window,
                              const kestrel::WindowEvent& event);

}  // namespace mirel
