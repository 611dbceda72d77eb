#include "framework/gtk/gtk_window.h"

#include <cmath>

#include "framework/base/handler_table.h"
#include "framework/core/ipc_messages.h"
#include "framework/core/startup_mark.h"
#include "framework/gtk/blank_page_return.h"
#include "framework/gtk/link_context_menu.h"
#include "framework/gtk/new_window_default.h"
#include "framework/gtk/reload_shortcuts.h"
#include "framework/gtk/unstored_load.h"
#include "framework/gtk/web_view_setup.h"
#include "framework/gtk/window_queries.h"

namespace kestrel::gtk {
namespace {

constexpr const char* kBackendKey = "kestrel-window-backend";

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

Result<std::shared_ptr<GtkWindowBackend>> GtkWindowBackend::create(
    const WindowSpec& spec, WindowHooks hooks, const WebSession& session,
    const PageScripts& scripts, std::shared_ptr<LoopQueue> loop, GtkApplication* application,
    GObjectPtr<WebKitWebView> started_view) {
  std::shared_ptr<GtkWindowBackend> self(
      new GtkWindowBackend(spec, std::move(hooks), std::move(loop), session.secret()));

  // A view the backend started early has shown nothing but a blank page.
  GObjectPtr<WebKitWebView> view = started_view ? std::move(started_view) : new_web_view(session);
  configure_web_view(view.get(), spec, scripts.every_frame);
  self->view_ = view.release();
  self->calls_ = std::make_shared<PageCallTransport>(self->view_, spec.label, self->loop_,
                                                     self->hooks_.on_invoke);
  self->window_ = GTK_WINDOW(gtk_window_new());
  if (application && g_application_get_is_registered(G_APPLICATION(application))) {
    gtk_window_set_application(self->window_, application);
  }
  gtk_window_set_title(self->window_, spec.title.c_str());
  // Without a header bar the default size is the content area: the web view.
  gtk_window_set_default_size(self->window_, static_cast<int>(std::lround(spec.width)),
                              static_cast<int>(std::lround(spec.height)));
  if (spec.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(self->view_),
                                static_cast<int>(std::lround(spec.min_inner_size->first)),
                                static_cast<int>(std::lround(spec.min_inner_size->second)));
  }
  gtk_window_set_child(self->window_, GTK_WIDGET(self->view_));

  g_object_set_data_full(
      G_OBJECT(self->view_), kBackendKey, new std::weak_ptr<GtkWindowBackend>(self),
      [](gpointer p) { delete static_cast<std::weak_ptr<GtkWindowBackend>*>(p); });
  GtkWindowBackend* raw = self.get();
  g_signal_connect(self->window_, "close-request", G_CALLBACK(on_close_request), raw);
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), raw);
  g_signal_connect(self->window_, "notify::is-active", G_CALLBACK(on_active_changed), raw);
  g_signal_connect(self->view_, "user-message-received", G_CALLBACK(on_user_message), raw);
  g_signal_connect(self->view_, "load-failed", G_CALLBACK(on_load_failed), raw);
  return_from_blank_pages(self->view_,
                          [weak = std::weak_ptr<GtkWindowBackend>(self)](const std::string& uri) {
                            auto backend = weak.lock();
                            if (!backend || !backend->load_errors_) return false;
                            backend->load_errors_->show_refused(uri);
                            return true;
                          });
  fit_context_menus(self->view_);
  use_new_window_default(self->view_);

  if (!spec.url.empty()) {
    startup_mark("load started");
    webkit_web_view_load_uri(self->view_, spec.url.c_str());
  }
  if (spec.visible) gtk_window_present(self->window_);
  return self;
}

GtkWindowBackend::~GtkWindowBackend() {
  if (!window_) return;
  hiding_.reset();
  load_errors_.reset();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_window_destroy(window_);
  g_object_unref(view_);
}

std::shared_ptr<GtkWindowBackend> GtkWindowBackend::of(WebKitWebView* view) {
  auto* weak =
      static_cast<std::weak_ptr<GtkWindowBackend>*>(g_object_get_data(G_OBJECT(view), kBackendKey));
  return weak ? weak->lock() : nullptr;
}

Status GtkWindowBackend::need_window() const {
  if (!window_) return fail("window " + spec_.label + " has been destroyed");
  return {};
}

Status GtkWindowBackend::show() {
  if (auto ok = need_window(); !ok) return ok;
  gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
  if (hiding_) hiding_->shown();
  return {};
}

Status GtkWindowBackend::hide() {
  if (auto ok = need_window(); !ok) return ok;
  if (hiding_) {
    hiding_->hide(answering_close_ ? WindowHiding::Reason::close_request
                                   : WindowHiding::Reason::asked);
  } else {
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
  }
  return {};
}

void GtkWindowBackend::show_load_errors(std::string product_name) {
  if (!window_) return;
  // Connected after the refusal handler, which claims the refusal scheme's
  // failures first.
  load_errors_ = std::make_unique<LoadErrorPage>(view_, std::move(product_name));
  // The shortcuts go with the window, the error page just before it.
  add_reload_shortcuts(window_, [this] {
    if (!load_errors_ || !load_errors_->retry()) webkit_web_view_reload(view_);
  });
}

void GtkWindowBackend::follow_tray_hosts(std::shared_ptr<TrayHostPresence> presence,
                                         std::function<void()> quit) {
  if (window_ && presence) {
    hiding_ = std::make_unique<WindowHiding>(window_, std::move(presence), std::move(quit));
  }
}

Status GtkWindowBackend::unminimize() {
  if (auto ok = need_window(); !ok) return ok;
  gtk_window_unminimize(window_);
  return {};
}

Status GtkWindowBackend::set_focus() {
  if (auto ok = need_window(); !ok) return ok;
  gtk_window_present(window_);
  return {};
}

Status GtkWindowBackend::close() {
  if (auto ok = need_window(); !ok) return ok;
  // Goes through the close request, like the window's close button.
  gtk_window_close(window_);
  return {};
}

Status GtkWindowBackend::load_url(std::string_view url) {
  if (auto ok = need_window(); !ok) return ok;
  webkit_web_view_load_uri(view_, std::string(url).c_str());
  return {};
}

Status GtkWindowBackend::load_url_unstored(std::string_view url) {
  if (auto ok = need_window(); !ok) return ok;
  load_unstored(view_, url);
  return {};
}

std::optional<Result<Json>> GtkWindowBackend::query(std::string_view command, const Json& args) {
  if (!window_) return Result<Json>(fail("window " + spec_.label + " has been destroyed"));
  return query_window(window_, view_, command, args);
}

void GtkWindowBackend::call_page_callback(uint64_t frame_id, uint64_t callback_id,
                                          std::string_view payload_json) {
  if (!view_) return;
  std::string payload(payload_json);
  webkit_web_view_send_message_to_page(
      view_,
      webkit_user_message_new(ipc::kCallbackMessage,
                              g_variant_new(ipc::kCallbackType, static_cast<guint64>(frame_id),
                                            static_cast<guint64>(callback_id), payload.c_str())),
      nullptr, nullptr, nullptr);
}

bool GtkWindowBackend::offer_navigation(const std::string& url) {
  if (!spec_.on_navigation) return true;
  auto parsed = url::parse(url);
  if (!parsed) return true;
  return spec_.on_navigation(*parsed);
}

void GtkWindowBackend::refused(std::string_view failing_uri) {
  auto refused = ipc::parse_refusal_uri(failing_uri);
  if (!refused || !same_secret(refused->secret, secret_)) return;
  // After WebKit's signal has returned, on the loop thread.
  std::weak_ptr<GtkWindowBackend> weak = weak_from_this();
  loop_->post([weak, url = std::move(refused->url)] {
    if (auto self = weak.lock()) self->offer_navigation(url);
  });
}

gboolean GtkWindowBackend::on_close_request(GtkWindow*, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  auto keep = self->shared_from_this();  // whatever the handler does
  auto prevented = std::make_shared<bool>(false);
  WindowEvent event;
  event.kind = WindowEvent::Kind::close_requested;
  event.prevent_close = [prevented] { *prevented = true; };
  // A hide() from the handler is close-to-hide.
  self->answering_close_ = true;
  if (self->hooks_.on_event) self->hooks_.on_event(event);
  self->answering_close_ = false;
  return *prevented ? TRUE : FALSE;
}

void GtkWindowBackend::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  self->hiding_.reset();
  self->load_errors_.reset();
  self->calls_->view_gone();
  g_signal_handlers_disconnect_by_data(self->view_, self);
  g_signal_handlers_disconnect_by_data(self->window_, self);
  g_object_unref(self->view_);
  self->window_ = nullptr;
  self->view_ = nullptr;
  WindowEvent event;
  event.kind = WindowEvent::Kind::destroyed;
  if (self->hooks_.on_event) self->hooks_.on_event(event);
}

void GtkWindowBackend::on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  WindowEvent event;
  event.kind = gtk_window_is_active(GTK_WINDOW(window)) ? WindowEvent::Kind::focused
                                                        : WindowEvent::Kind::unfocused;
  if (self->hooks_.on_event) self->hooks_.on_event(event);
}

gboolean GtkWindowBackend::on_user_message(WebKitWebView*, WebKitUserMessage* message,
                                           gpointer data) {
  using MessageHandler = void (*)(GtkWindowBackend*, WebKitUserMessage*);
  static constexpr NamedHandler<MessageHandler> kMessages[] = {
      {ipc::kInvokeMessage,
       [](GtkWindowBackend* self, WebKitUserMessage* received) {
         self->calls_->receive_invoke(received);
       }},
      {ipc::kRefusedMessage,
       [](GtkWindowBackend* self, WebKitUserMessage* received) {
         GVariant* params = webkit_user_message_get_parameters(received);
         if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(ipc::kRefusedType))) {
           const char* uri = nullptr;
           g_variant_get(params, "(&s)", &uri);
           self->refused(uri);
         }
       }},
      {ipc::kFrameDocumentMessage,
       [](GtkWindowBackend* self, WebKitUserMessage* received) {
         GVariant* params = webkit_user_message_get_parameters(received);
         if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(ipc::kFrameDocumentType)) &&
             self->hooks_.on_document_replaced) {
           guint64 frame_id = 0;
           g_variant_get(params, "(t)", &frame_id);
           self->hooks_.on_document_replaced(frame_id);
         }
       }},
      {ipc::kNavigationMessage,
       [](GtkWindowBackend* self, WebKitUserMessage* received) {
         GVariant* params = webkit_user_message_get_parameters(received);
         if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(ipc::kNavigationType))) {
           const char* url = nullptr;
           g_variant_get(params, "(&s)", &url);
           // The policy let it go ahead; a handler that disagrees stops it.
           if (!self->offer_navigation(url) && self->view_) {
             webkit_web_view_stop_loading(self->view_);
           }
         }
       }},
  };
  static_assert(names_are_unique(kMessages));
  const char* name = webkit_user_message_get_name(message);
  const MessageHandler* handler = name ? find_handler<kMessages>(name) : nullptr;
  if (!handler) return FALSE;
  (*handler)(static_cast<GtkWindowBackend*>(data), message);
  return TRUE;
}

gboolean GtkWindowBackend::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError*,
                                          gpointer data) {
  // A load of a local content host name: refused in the web process, and
  // nothing to tell the handler.
  if (uri && std::string_view(uri) == ipc::kBlockedUri) return TRUE;
  if (!uri || !std::string_view(uri).starts_with(ipc::kRefusalPrefix)) return FALSE;
  // A refused navigation: the failure is swallowed so the current page stays,
  // and the handler hears of it when the secret checks out (a page cannot
  // fake one by loading the refusal scheme itself).
  static_cast<GtkWindowBackend*>(data)->refused(uri);
  return TRUE;
}

}  // namespace kestrel::gtk
