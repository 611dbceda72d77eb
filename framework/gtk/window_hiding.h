// Hiding a window where the desktop may have no tray to bring it back from.
// While no tray host is registered a hidden window could never be found
// again, so hiding minimises instead (the window stays in the dock, taskbar
// and window switcher); a window hidden while a host was there is shown
// minimised when the host or its watcher goes away.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "framework/gtk/tray_host_presence.h"

namespace kestrel::gtk {

class WindowHiding {
 public:
  // `window` must outlive this object.
  WindowHiding(GtkWindow* window, std::shared_ptr<TrayHostPresence> presence);
  ~WindowHiding();
  WindowHiding(const WindowHiding&) = delete;
  WindowHiding& operator=(const WindowHiding&) = delete;

  void hide();
  // The window was shown again by other means.
  void shown() { hidden_ = false; }

 private:
  void host_changed(bool registered);

  GtkWindow* window_;
  std::shared_ptr<TrayHostPresence> presence_;
  int listener_ = 0;
  bool hidden_ = false;
};

}  // namespace kestrel::gtk
