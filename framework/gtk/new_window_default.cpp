#include "framework/gtk/new_window_default.h"

#include <gio/gio.h>

#include "framework/url/url.h"

namespace kestrel::gtk {
namespace {

void hand_out(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
  auto target = new_window_hand_out(
      uri ? uri : "", webkit_navigation_action_is_user_gesture(action), method ? method : "");
  // Asynchronous: starting the handler must not hold up the window. What
  // becomes of it is not looked at, as for a link.
  if (target)
    g_app_info_launch_default_for_uri_async(target->c_str(), nullptr, nullptr, nullptr, nullptr);
}

// Links and forms aimed at a new window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  hand_out(webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open(): no web view is made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  hand_out(action);
  return nullptr;
}

}  // namespace

std::optional<std::string> new_window_hand_out(std::string_view url, bool user_gesture,
                                               std::string_view method) {
  if (!user_gesture) return std::nullopt;
  if (!method.empty() && method != "GET") return std::nullopt;
  auto parsed = url::parse(url);
  if (!parsed) return std::nullopt;
  const std::string_view scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
    return std::nullopt;
  }
  return std::string(url);
}

void use_new_window_default(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace kestrel::gtk
