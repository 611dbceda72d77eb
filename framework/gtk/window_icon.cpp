#include "framework/gtk/window_icon.h"

#include <gtk/gtk.h>

#include <string>

namespace kestrel::gtk {

void use_window_icons(std::string_view icon_name) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || icon_name.empty()) return;
  // GTK 4 builds each window's icon list (on X11 its _NET_WM_ICON) from the
  // theme's sizes of the window's icon name; the resources carry every size,
  // so the icon needs no installed theme, also when run from the build tree.
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display),
                                   std::string(kIconResourcePath).c_str());
  gtk_window_set_default_icon_name(std::string(icon_name).c_str());
}

}  // namespace kestrel::gtk
