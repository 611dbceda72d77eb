#include "framework/gtk/window_hiding.h"

namespace kestrel::gtk {

WindowHiding::WindowHiding(GtkWindow* window, std::shared_ptr<TrayHostPresence> presence)
    : window_(window), presence_(std::move(presence)) {
  listener_ = presence_->listen([this](bool registered) { host_changed(registered); });
}

WindowHiding::~WindowHiding() { presence_->unlisten(listener_); }

void WindowHiding::hide() {
  if (!presence_->host_registered()) {
    gtk_window_minimize(window_);
    return;
  }
  gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
  hidden_ = true;
  // A host that left without a word is found out now; the window then
  // comes back minimised.
  presence_->refresh();
}

void WindowHiding::host_changed(bool registered) {
  if (registered || !hidden_) return;
  hidden_ = false;
  gtk_window_minimize(window_);
  gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
}

}  // namespace kestrel::gtk
