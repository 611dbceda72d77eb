/*
 * Keeps the main window alive when it is closed: a close request is cancelled and the window
 * hidden, and show_main_window brings it back later.
 */
#include "src/lib/window_handlers.h"

#include "src/lib/shell_constants.h"

namespace mirel {

void show_main_window(const kestrel::AppHandle& app) {
  auto window = app.get_window(shell::kMainWindowLabel);
  if (!window) return;
  // Each request is made whatever became of the one before.
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

void handle_main_window_event(const kestrel::Window& main_window,
                              const kestrel::WindowEvent& event) {
  if (event.kind != kestrel::WindowEvent::Kind::close_requested) return;
  // The cancel callback is checked first because it can be empty, and it is called only when it is
  // set.
  if (event.prevent_close) event.prevent_close();
  (void)main_window.hide();
}

}  // namespace mirel
