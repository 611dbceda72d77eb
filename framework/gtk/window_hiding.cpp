#include "framework/gtk/window_hiding.h"

namespace kestrel::gtk {

WindowHiding::WindowHiding(GtkWindow* window, std::shared_ptr<TrayHostPresence> presence,
                           std::function<void()> quit)
    : window_(window), presence_(std::move(presence)), quit_(std::move(quit)) {
  listener_ = presence_->listen([this](bool registered) { host_changed(registered); });
}

WindowHiding::~WindowHiding() {
  stop_waiting();
  presence_->unlisten(listener_);
}

void WindowHiding::hide(Reason reason) {
  if (!presence_->known()) {
    // Not knowing yet is not "no tray": a close just after start must not
    // end a program that has one.
    if (!waiting_ || reason == Reason::close_request) waiting_ = reason;
    if (!wait_source_) wait_source_ = g_timeout_add(kAnswerWaitMs, on_wait_over, this);
    return;
  }
  carry_out(reason, presence_->host_registered());
}

void WindowHiding::shown() {
  hidden_ = false;
  stop_waiting();
}

void WindowHiding::carry_out(Reason reason, bool host_registered) {
  if (!host_registered) {
    if (reason == Reason::close_request && quit_) {
      quit_();
    } else {
      gtk_window_minimize(window_);
    }
    return;
  }
  gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
  hidden_ = true;
  // A host that left without a word is found out now; the window then
  // comes back minimised.
  presence_->refresh();
}

void WindowHiding::host_changed(bool registered) {
  if (waiting_) {
    Reason reason = *waiting_;
    stop_waiting();
    carry_out(reason, registered);
    return;
  }
  if (registered || !hidden_) return;
  hidden_ = false;
  gtk_window_minimize(window_);
  gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
}

void WindowHiding::stop_waiting() {
  if (wait_source_) g_source_remove(wait_source_);
  wait_source_ = 0;
  waiting_.reset();
}

gboolean WindowHiding::on_wait_over(gpointer data) {
  auto* self = static_cast<WindowHiding*>(data);
  self->wait_source_ = 0;
  Reason reason = self->waiting_.value_or(Reason::asked);
  self->waiting_.reset();
  self->carry_out(reason, /*host_registered=*/false);
  return G_SOURCE_REMOVE;
}

}  // namespace kestrel::gtk
