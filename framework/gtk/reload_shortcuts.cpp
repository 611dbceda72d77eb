#include "framework/gtk/reload_shortcuts.h"

#include <initializer_list>

namespace kestrel::gtk {
namespace {

gboolean reload(GtkWidget*, GVariant*, gpointer action) {
  (*static_cast<std::function<void()>*>(action))();
  return TRUE;
}

}  // namespace

void add_reload_shortcuts(GtkWindow* window, std::function<void()> action) {
  GtkEventController* controller = gtk_shortcut_controller_new();
  for (const char* keys : {"F5", "<Control>r"}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(
            gtk_shortcut_trigger_parse_string(keys),
            gtk_callback_action_new(reload, new std::function<void()>(action), [](gpointer p) {
              delete static_cast<std::function<void()>*>(p);
            })));
  }
  gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

}  // namespace kestrel::gtk
