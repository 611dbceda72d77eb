// One GtkWindow holding one WebKitWebView: the WindowBackend of the GTK
// backend. Used on the event-loop thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "framework/core/backend.h"
#include "framework/gtk/blank_page_return.h"
#include "framework/gtk/link_context_menu.h"
#include "framework/gtk/load_error_page.h"
#include "framework/gtk/loop_queue.h"
#include "framework/gtk/new_window_default.h"
#include "framework/gtk/page_call_transport.h"
#include "framework/gtk/reload_shortcuts.h"
#include "framework/gtk/unstored_load.h"
#include "framework/gtk/web_session.h"
#include "framework/gtk/window_hiding.h"

namespace kestrel::gtk {

struct PageScripts {
  std::vector<std::string> every_frame;  // global API scripts, then plug-in scripts
};

// `started_view`, when given, is a view of `session` that has loaded nothing
// but a blank page (start_web_view); the window takes it over. Otherwise the
// window makes a view of its own. Failed main-frame loads show the window's
// own error page, which names `product_name`.
class GtkWindowBackend : public WindowBackend,
                         public std::enable_shared_from_this<GtkWindowBackend> {
 public:
  static Result<std::shared_ptr<GtkWindowBackend>> create(
      const WindowSpec& spec, WindowHooks hooks, const WebSession& session,
      const PageScripts& scripts, std::shared_ptr<LoopQueue> loop, GtkApplication* application,
      GObjectPtr<WebKitWebView> started_view, std::string product_name);
  ~GtkWindowBackend() override;

  // The window of a web view made by this backend, or null.
  static std::shared_ptr<GtkWindowBackend> of(WebKitWebView* view);

  const std::string& label() const override { return spec_.label; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status close() override;
  Status load_url(std::string_view url) override;
  Status load_url_unstored(std::string_view url) override;
  std::optional<Result<Json>> query(std::string_view command, const Json& args) override;
  void call_page_callback(uint64_t frame_id, uint64_t callback_id,
                          std::string_view payload_json) override;

  // From now on hide() minimises while the desktop has no tray host, and a
  // close request answered by hide() then calls `quit` (WindowHiding).
  void follow_tray_hosts(std::shared_ptr<TrayHostPresence> presence, std::function<void()> quit);

  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  GtkWindowBackend(WindowSpec spec, WindowHooks hooks, std::shared_ptr<LoopQueue> loop,
                   std::string secret)
      : spec_(std::move(spec)),
        hooks_(std::move(hooks)),
        loop_(std::move(loop)),
        secret_(std::move(secret)) {}
  // Makes the view's features and connects every handler of the window and
  // the view, in the order they must run.
  void wire(std::string product_name);
  // Lets the features go, and with them their handlers, and disconnects the
  // window's own.
  void unwire();
  Status need_window() const;
  bool offer_navigation(const std::string& url);
  void refused(std::string_view failing_uri);
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError*,
                                 gpointer self);

  WindowSpec spec_;
  WindowHooks hooks_;
  std::shared_ptr<LoopQueue> loop_;
  std::string secret_;
  GtkWindow* window_ = nullptr;           // owned by GTK's toplevel list; null once destroyed
  WebKitWebView* view_ = nullptr;         // a reference of ours while the window lives
  std::unique_ptr<WindowHiding> hiding_;  // while the window lives
  bool answering_close_ = false;          // while the close request's handler runs
  // The view's features, each of which disconnects its own handlers when let
  // go: while the window lives.
  std::unique_ptr<BlankPageReturn> blank_pages_;
  std::unique_ptr<LoadErrorPage> load_errors_;
  std::unique_ptr<UnstoredLoad> unstored_loads_;
  std::unique_ptr<NewWindowDefault> new_windows_;
  std::unique_ptr<ContextMenuFit> context_menus_;
  std::unique_ptr<ReloadShortcuts> reload_keys_;
  std::shared_ptr<PageCallTransport> calls_;  // the page calls of the view
};

}  // namespace kestrel::gtk
