// Refuses user-started main-frame navigations before they start. A listener
// in the extension's own script world, in every frame, sees link activations
// and form submissions once the page's own handlers have run; when one would
// load a new document in the main frame and the navigation policy refuses
// its URL, the listener prevents the default action and the window's
// navigation handler is told of the URL. The page and its requests in flight
// stay as they were. The send-request guard (navigation_guard.h) still
// judges every main-frame load, these included.
#pragma once

#include <webkit/webkit-web-process-extension.h>

#include <string>

#include "framework/base/gobject_ptr.h"

namespace kestrel::extension {

class LinkActivationGuard {
 public:
  explicit LinkActivationGuard(std::string secret);
  LinkActivationGuard(const LinkActivationGuard&) = delete;
  LinkActivationGuard& operator=(const LinkActivationGuard&) = delete;

  // Listens for the window-object-cleared signal of its world.
  void start();

  // Tells the UI process of a refused navigation of `page` to `url`.
  void report_refused(WebKitWebPage* page, std::string_view url) const;

 private:
  void install(WebKitWebPage* page, WebKitFrame* frame);
  static void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                                       gpointer self);

  std::string secret_;
  GObjectPtr<WebKitScriptWorld> world_;
};

}  // namespace kestrel::extension
