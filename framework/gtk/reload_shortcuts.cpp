/*
 * Puts F5 and Ctrl+R on the window, each with its own weak handle to the shared reload function,
 * so once the object is destroyed the shortcuts do nothing while GTK still owns the controller.
 */
#include "framework/gtk/reload_shortcuts.h"

#include <initializer_list>

namespace kestrel::gtk {
namespace {

using WeakReload = std::weak_ptr<std::function<void()>>;

gboolean reload(GtkWidget*, GVariant*, gpointer action) {
  auto owned = static_cast<WeakReload*>(action)->lock();
  // Object gone: FALSE reports the shortcut as not handled.
  if (!owned) return FALSE;
  (*owned)();
  return TRUE;
}

}  // namespace

ReloadShortcuts::ReloadShortcuts(GtkWindow* window, std::function<void()> action)
    : reload_(std::make_shared<std::function<void()>>(std::move(action))) {
  GtkEventController* controller = gtk_shortcut_controller_new();
  for (const char* keys : {"F5", "<Control>r"}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(keys),
                         gtk_callback_action_new(reload, new WeakReload(reload_), [](gpointer p) {
                           // Runs when GTK frees the action, releasing only the weak handle.
                           delete static_cast<WeakReload*>(p);
                         })));
  }
  gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

ReloadShortcuts::~ReloadShortcuts() = default;

}  // namespace kestrel::gtk
