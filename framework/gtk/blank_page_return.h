// Keeps a window's main frame off empty pages and off documents whose load
// WebKit refused to go on with. Script can send the main frame to
// about:blank without a request, so no navigation policy sees it; and a
// redirect to about:blank or data: commits the redirecting answer's empty
// document before WebKit refuses the redirect. Either way the view returns
// to the page it left (see blank_page_step.h), a few times in a short time
// at most; where there is no page to return to, or no return is left, the
// window's error page is shown. Nothing is handed out.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

namespace kestrel::gtk {

// Shows the window's error page for `uri`; false when the window has none.
using ShowErrorPage = std::function<bool(const std::string& uri)>;

struct ReturnState;

// Watches the view its handlers are connected to (by the window, with the
// object as their data) until destroyed; the view must outlive it. Its
// load-failed handler goes after any that claims failures of its own.
class BlankPageReturn {
 public:
  BlankPageReturn(WebKitWebView* view, ShowErrorPage show_error_page);
  // Disconnects its handlers; a return not yet taken is dropped.
  ~BlankPageReturn();
  BlankPageReturn(const BlankPageReturn&) = delete;
  BlankPageReturn& operator=(const BlankPageReturn&) = delete;

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, char*, GError* error,
                                 gpointer self);

 private:
  WebKitWebView* view_;
  std::shared_ptr<ReturnState> state_;
};

}  // namespace kestrel::gtk
