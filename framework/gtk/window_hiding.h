// Hiding a window where the desktop may have no tray to bring it back from.
// While no tray host is registered a hidden window could never be found
// again, so hiding minimises instead (the window stays in the dock, taskbar
// and window switcher), and a close request answered by hiding (close to
// the tray) ends the program as the tray's own quit would: without a tray
// there is no other way out. A window hidden while a host was there is shown
// minimised when the host or its watcher goes away. Until the tray host
// presence has its first answer, a hide waits for it (a short while at
// most, then the rule for no tray holds).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "framework/gtk/tray_host_presence.h"

namespace kestrel::gtk {

class WindowHiding {
 public:
  // How long a hide waits for the presence's first answer.
  static constexpr guint kAnswerWaitMs = 2000;

  enum class Reason {
    asked,          // the program hides the window
    close_request,  // the program's answer to a close request of the window
  };

  // `window` must outlive this object. `quit` ends the program.
  WindowHiding(GtkWindow* window, std::shared_ptr<TrayHostPresence> presence,
               std::function<void()> quit);
  ~WindowHiding();
  WindowHiding(const WindowHiding&) = delete;
  WindowHiding& operator=(const WindowHiding&) = delete;

  void hide(Reason reason = Reason::asked);
  // The window was shown again by other means.
  void shown();

 private:
  void host_changed(bool registered);
  void carry_out(Reason reason, bool host_registered);
  void stop_waiting();
  static gboolean on_wait_over(gpointer self);

  GtkWindow* window_;
  std::shared_ptr<TrayHostPresence> presence_;
  std::function<void()> quit_;
  int listener_ = 0;
  bool hidden_ = false;
  std::optional<Reason> waiting_;  // a hide waiting for the first answer
  guint wait_source_ = 0;          // ends the wait
};

}  // namespace kestrel::gtk
