/*
 * Shows a generated HTML error page in the view in place of a failed main-frame load, and keeps
 * what Retry needs. show records the failing URI and whether the cause was being offline, sets
 * error_page_loading_, and loads the page as alternate HTML at the failing address.
 * on_load_changed uses that flag to tell the error page's commit from any other commit, which
 * drops the stored URI. retry reloads the stored URI once, and on_network_changed calls it when
 * the page for an offline failure is showing and the network comes back.
 */
#include "framework/gtk/load_error_page.h"

#include <glib.h>

namespace kestrel::gtk {
namespace {

struct FailureText {
  const char* heading;
  const char* detail;
};

// unreachable, and any value the switch does not name, falls through to the generic text after the
// switch.
FailureText failure_text(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::offline:
      return {"You are offline",
              "This computer is not connected to a network. The page loads again by itself as "
              "soon as the connection is back."};
    case LoadFailure::name_not_found:
      return {"The server could not be found",
              "The server's name could not be looked up. Check your internet connection, or try "
              "again in a moment."};
    case LoadFailure::connection_refused:
      return {"The server refused the connection",
              "Nothing answered at the server's address. The service may be down for a moment; "
              "try again shortly."};
    case LoadFailure::certificate:
      return {"The connection is not secure",
              "The server's certificate could not be trusted, so the page was not loaded. Your "
              "network may be intercepting secure connections; try again on another network."};
    case LoadFailure::refused:
      return {"This page cannot be shown",
              "The page sent the window to an address it does not open. Try again, or come back "
              "later."};
    case LoadFailure::unreachable:
      break;
  }
  return {"The page could not be loaded",
          "The connection to the server failed. Check your internet connection, or try again in "
          "a moment."};
}

// GLib's markup escaping suits HTML text and attribute values alike.
void append_escaped(std::string& out, std::string_view text) {
  // Escapes &, <, > and both quote marks, so product_name stays text inside the title and the div.
  g_autofree char* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  out += escaped;
}

}  // namespace

std::string load_error_html(std::string_view product_name, LoadFailure failure) {
  FailureText text = failure_text(failure);
  // The policy blocks every fetch and allows only the inline style and script the page carries for
  // its look and its Retry button.
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\"><title>";
  append_escaped(html, product_name);
  html +=
      "</title><style>"
      "body{font:15px/1.5 system-ui,sans-serif;color:#222;background:#f6f7f9;margin:0;"
      "display:flex;align-items:center;justify-content:center;min-height:100vh}"
      "main{max-width:32em;padding:2em}"
      ".product{color:#666;font-size:13px;letter-spacing:.04em;text-transform:uppercase}"
      "h1{font-size:22px;font-weight:600;margin:.3em 0}"
      "button{font:inherit;padding:.45em 1.4em;margin-top:1em;border:0;border-radius:6px;"
      "background:#2d5bd7;color:#fff;cursor:pointer}"
      "</style></head><body><main><div class=\"product\">";
  append_escaped(html, product_name);
  html += "</div><h1>";
  html += text.heading;
  html += "</h1><p>";
  html += text.detail;
  // Retry replaces the location with itself. The page sits at the failing address, so this loads
  // that address again without adding a history entry.
  html +=
      "</p><button id=\"retry\" type=\"button\" autofocus>Retry</button></main>"
      "<script>document.getElementById('retry').addEventListener('click',"
      "function(){location.replace(location.href);});</script></body></html>";
  return html;
}

LoadErrorPage::LoadErrorPage(WebKitWebView* view, std::string product_name)
    : view_(view),
      monitor_(g_network_monitor_get_default()),
      product_name_(std::move(product_name)) {}

LoadErrorPage::~LoadErrorPage() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(monitor_, this);
}

void LoadErrorPage::show(const char* failing_uri, LoadFailure failure) {
  failing_uri_ = failing_uri;
  offline_ = failure == LoadFailure::offline;
  // Set before loading, so that when on_load_changed sees the error page's own commit it keeps
  // failing_uri_.
  error_page_loading_ = true;
  webkit_web_view_load_alternate_html(view_, load_error_html(product_name_, failure).c_str(),
                                      failing_uri, nullptr);
}

gboolean LoadErrorPage::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                       gpointer data) {
  auto* self = static_cast<LoadErrorPage*>(data);
  if (!uri) return FALSE;
  // Gets the monitor's current availability. When nothing is classified, the function returns
  // FALSE so the load-failed handlers connected after this one still run.
  auto failure =
      classify_load_failure(uri, error, g_network_monitor_get_network_available(self->monitor_));
  if (!failure) return FALSE;
  self->show(uri, *failure);
  return TRUE;
}

gboolean LoadErrorPage::on_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                      GTlsCertificateFlags, gpointer data) {
  if (!uri) return FALSE;
  // No exception is ever made for the certificate: the page says why the
  // site did not load and offers nothing but Retry.
  static_cast<LoadErrorPage*>(data)->show(uri, LoadFailure::certificate);
  return TRUE;
}

void LoadErrorPage::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<LoadErrorPage*>(data);
  // Example: A fails, and its error page commits and only clears the flag, so retry still finds A.
  // A later commit of B clears the stored URI, so retry returns false and the reload shortcut
  // reloads the view instead.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The error page's own commit; any other page replaces it.
  if (self->error_page_loading_) {
    self->error_page_loading_ = false;
  } else {
    self->failing_uri_.reset();
  }
}

void LoadErrorPage::show_refused(const std::string& uri) {
  show(uri.c_str(), LoadFailure::refused);
}

bool LoadErrorPage::retry() {
  // Returns false when no failed load is stored. The URI is moved out and cleared before loading,
  // so a second retry before another failure returns false.
  if (!failing_uri_) return false;
  std::string uri = std::move(*failing_uri_);
  failing_uri_.reset();
  webkit_web_view_load_uri(view_, uri.c_str());
  return true;
}

void LoadErrorPage::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<LoadErrorPage*>(data);
  // retry leaves offline_ set, but once the URI has been taken, a later network change finds
  // nothing stored and does nothing. The error_page_loading_ check skips a change that arrives
  // before the error page has committed.
  if (available && self->offline_ && !self->error_page_loading_) self->retry();
}

}  // namespace kestrel::gtk
