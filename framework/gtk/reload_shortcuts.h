// F5 and Ctrl+R reload the window's page, as in a browser, when the page
// itself did not take the key: the shortcuts sit on the window, and WebKit
// hands the window only the key presses the page left unhandled (a page
// that calls preventDefault() on its keydown keeps the key to itself).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace kestrel::gtk {

// `reload` runs on each such key press while `window` lives and the object
// does; the window must outlive it.
class ReloadShortcuts {
 public:
  ReloadShortcuts(GtkWindow* window, std::function<void()> reload);
  // The shortcuts do nothing from here on.
  ~ReloadShortcuts();
  ReloadShortcuts(const ReloadShortcuts&) = delete;
  ReloadShortcuts& operator=(const ReloadShortcuts&) = delete;

 private:
  // Shared with the shortcuts' actions, which hold it weakly.
  std::shared_ptr<std::function<void()>> reload_;
};

}  // namespace kestrel::gtk
