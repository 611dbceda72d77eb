// The window's own page for a main-frame load that failed: it names the
// product, says what failed, offers Retry (never a way past a certificate
// problem), and reloads by itself when a page that failed offline sees the
// network come back. The failing URI stays the view's URI, so a reload
// loads the original page again.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/load_failure.h"

namespace kestrel::gtk {

// The page's HTML (self-contained: no request leaves it).
std::string load_error_html(std::string_view product_name, LoadFailure failure);

class LoadErrorPage {
 public:
  // Follows the view and network monitor its handlers are connected to (by
  // the window, with the object as their data) until destroyed; `view` must
  // outlive it. Its load-failed handler goes after any that claims failures
  // of its own.
  LoadErrorPage(WebKitWebView* view, std::string product_name);
  // Disconnects its handlers.
  ~LoadErrorPage();
  LoadErrorPage(const LoadErrorPage&) = delete;
  LoadErrorPage& operator=(const LoadErrorPage&) = delete;

  // Shows the error page for `uri`, which sent the window where it does not
  // go (an empty page, again and again, or a redirect WebKit refuses).
  void show_refused(const std::string& uri);

  // While the error page shows: loads the page that failed again, as a new
  // load (a reload of the error page may bring back what WebKit kept of
  // it), and returns true.
  bool retry();

  // GIO's, which lives for the process.
  GNetworkMonitor* network_monitor() const { return monitor_; }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                 gpointer self);
  static gboolean on_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

 private:
  void show(const char* failing_uri, LoadFailure failure);

  WebKitWebView* view_;
  GNetworkMonitor* monitor_;  // GIO's, lives for the process
  std::string product_name_;
  bool error_page_loading_ = false;
  // While the error page shows: the URI that failed, and whether it failed
  // because the machine was offline.
  std::optional<std::string> failing_uri_;
  bool offline_ = false;
};

}  // namespace kestrel::gtk
