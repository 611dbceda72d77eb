#include "framework/gtk/gtk_window.h"

#include <cmath>

#include "framework/base/handler_table.h"
#include "framework/core/ipc_messages.h"
#include "framework/core/startup_mark.h"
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
    GObjectPtr<WebKitWebView> started_view, std::string product_name) {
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
  self->wire(std::move(product_name));

  if (!spec.url.empty()) {
    startup_mark("load started");
    webkit_web_view_load_uri(self->view_, spec.url.c_str());
  }
  if (spec.visible) gtk_window_present(self->window_);
  return self;
}

// Every handler of the window and of its view is connected here, one block
// per object. Where several handlers take one signal they run in the order
// connected, and the order matters for the ones that can end a signal's
// emission by returning TRUE:
// - load-failed: refused navigations and blocked local host names are the
//   window's own; then WebKit's refusals of a redirect or a type, which the
//   blank-page return takes back to the page before; then failures of the
//   network, for the error page;
// - decide-policy: a link the new-window default hands out (and ignores) is
//   no navigation the unstored load goes on to see.
// The load-changed handlers end no emission: each keeps its own record of
// the load under way.
// Each feature is connected with itself as the data, and disconnects its
// handlers when it is let go (unwire).
void GtkWindowBackend::wire(std::string product_name) {
  blank_pages_ =
      std::make_unique<BlankPageReturn>(view_, [weak = weak_from_this()](const std::string& uri) {
        auto backend = weak.lock();
        if (!backend || !backend->load_errors_) return false;
        backend->load_errors_->show_refused(uri);
        return true;
      });
  load_errors_ = std::make_unique<LoadErrorPage>(view_, std::move(product_name));
  unstored_loads_ = std::make_unique<UnstoredLoad>(view_);
  new_windows_ = std::make_unique<NewWindowDefault>(view_);
  context_menus_ = std::make_unique<ContextMenuFit>(view_);
  // The shortcuts go with the window, the error page's Retry before a reload.
  reload_keys_ = std::make_unique<ReloadShortcuts>(window_, [this] {
    if (!load_errors_ || !load_errors_->retry()) webkit_web_view_reload(view_);
  });

  g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);

  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(BlankPageReturn::on_load_failed),
                   blank_pages_.get());
  g_signal_connect(view_, "load-failed", G_CALLBACK(LoadErrorPage::on_load_failed),
                   load_errors_.get());
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(LoadErrorPage::on_tls_errors),
                   load_errors_.get());
  g_signal_connect(view_, "load-changed", G_CALLBACK(BlankPageReturn::on_load_changed),
                   blank_pages_.get());
  g_signal_connect(view_, "load-changed", G_CALLBACK(LoadErrorPage::on_load_changed),
                   load_errors_.get());
  g_signal_connect(view_, "load-changed", G_CALLBACK(UnstoredLoad::on_load_changed),
                   unstored_loads_.get());
  g_signal_connect(view_, "decide-policy", G_CALLBACK(NewWindowDefault::on_decide_policy),
                   new_windows_.get());
  g_signal_connect(view_, "decide-policy", G_CALLBACK(UnstoredLoad::on_decide_policy),
                   unstored_loads_.get());
  g_signal_connect(view_, "create", G_CALLBACK(NewWindowDefault::on_create), new_windows_.get());
  g_signal_connect(view_, "context-menu", G_CALLBACK(ContextMenuFit::on_context_menu),
                   context_menus_.get());

  g_signal_connect(new_windows_->input_watch(), "event", G_CALLBACK(NewWindowDefault::on_input),
                   new_windows_.get());

  g_signal_connect(load_errors_->network_monitor(), "network-changed",
                   G_CALLBACK(LoadErrorPage::on_network_changed), load_errors_.get());
}

// Lets the features go, last connected first, and disconnects the window's
// own handlers.
void GtkWindowBackend::unwire() {
  hiding_.reset();
  reload_keys_.reset();
  context_menus_.reset();
  new_windows_.reset();
  unstored_loads_.reset();
  load_errors_.reset();
  blank_pages_.reset();
  calls_->view_gone();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
}

GtkWindowBackend::~GtkWindowBackend() {
  if (!window_) return;
  unwire();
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
  unstored_loads_->load(url);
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
  self->unwire();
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
