// F5 and Ctrl+R reload the window's page, as in a browser, when the page
// itself did not take the key: the shortcuts sit on the window, and WebKit
// hands the window only the key presses the page left unhandled (a page
// that calls preventDefault() on its keydown keeps the key to itself).
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace kestrel::gtk {

// `reload` runs on each such key press while `window` lives.
void add_reload_shortcuts(GtkWindow* window, std::function<void()> reload);

}  // namespace kestrel::gtk
