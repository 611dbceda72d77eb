// What WebKit's context menu offers, made to fit a program with one web view
// that never opens a second one:
// - "Open Link" loads the link in this view without passing a link
//   activation through the page: taken out, so every navigation a user
//   starts from a link goes through the page's own handlers and the
//   navigation policy;
// - "Open Link in New Window" hands the link to the system's default
//   handler, as a target=_blank link is (absolute http, https, mailto and tel
//   links); on any other link it is taken out;
// - "Open Image/Frame/Video/Audio in New Window" would ask for a window that
//   is never made: taken out.
// Everything else (copying, editing, spelling, downloads, media, history)
// shows as WebKit built it.
#pragma once

#include <webkit/webkit.h>

namespace kestrel::gtk {

// Fits `menu`, built for a press on `hit`, as above.
void fit_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit);

// Does so for every context menu of the view its handler is connected to
// (by the window, with the object as its data) until destroyed; the view
// must outlive it.
class ContextMenuFit {
 public:
  explicit ContextMenuFit(WebKitWebView* view) : view_(view) {}
  // Disconnects its handler.
  ~ContextMenuFit();
  ContextMenuFit(const ContextMenuFit&) = delete;
  ContextMenuFit& operator=(const ContextMenuFit&) = delete;

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                  gpointer self);

 private:
  WebKitWebView* view_;
};

}  // namespace kestrel::gtk
