#include "framework/gtk/new_window_default.h"

#include <gio/gio.h>

#include "framework/base/hand_out_schemes.h"
#include "framework/url/url.h"

namespace kestrel::gtk {
namespace {

std::optional<std::string> url_to_hand_out(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
  return new_window_hand_out(uri ? uri : "", webkit_navigation_action_is_user_gesture(action),
                             method ? method : "");
}

void hand_out(const std::optional<std::string>& target, UserGestureAllowance& allowance) {
  // Only a request that would be handed out spends its gesture.
  if (!target || !allowance.take()) return;
  // Asynchronous: starting the handler must not hold up the window. What
  // becomes of it is not looked at, as for a link.
  g_app_info_launch_default_for_uri_async(target->c_str(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

std::optional<std::string> new_window_hand_out(std::string_view url, bool user_gesture,
                                               std::string_view method) {
  if (!user_gesture) return std::nullopt;
  if (!method.empty() && method != "GET") return std::nullopt;
  auto parsed = url::parse(url);
  if (!parsed) return std::nullopt;
  if (!is_hand_out_scheme(parsed->scheme())) return std::nullopt;
  return std::string(url);
}

bool link_click_opens_elsewhere(WebKitNavigationType type, guint modifiers) {
  if (type != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  if (modifiers & (GDK_ALT_MASK | GDK_META_MASK | GDK_SUPER_MASK)) return false;
  return (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

NewWindowDefault::NewWindowDefault(WebKitWebView* view)
    : view_(view), input_watch_(retain(gtk_event_controller_legacy_new())) {
  gtk_event_controller_set_propagation_phase(input_watch_.get(), GTK_PHASE_CAPTURE);
  // The view takes the controller's first reference.
  gtk_widget_add_controller(GTK_WIDGET(view_), input_watch_.get());
}

NewWindowDefault::~NewWindowDefault() {
  g_signal_handlers_disconnect_by_data(input_watch_.get(), this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// Links and forms aimed at a new window, and links a user clicked with Ctrl
// or Shift in a frame whose page left the click to the view (any other such
// click loads where it would).
gboolean NewWindowDefault::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const bool link_click = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  if (link_click &&
      !link_click_opens_elsewhere(webkit_navigation_action_get_navigation_type(action),
                                  webkit_navigation_action_get_modifiers(action))) {
    return FALSE;
  }
  auto target = url_to_hand_out(action);
  if (link_click && !target) return FALSE;
  hand_out(target, static_cast<NewWindowDefault*>(self)->allowance_);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open(): no web view is made.
GtkWidget* NewWindowDefault::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                       gpointer self) {
  hand_out(url_to_hand_out(action), static_cast<NewWindowDefault*>(self)->allowance_);
  return nullptr;
}

// Seen before the view's own handlers, and so before the page hears of the
// press.
gboolean NewWindowDefault::on_input(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
    static_cast<NewWindowDefault*>(self)->allowance_.grant();
  }
  return FALSE;
}

}  // namespace kestrel::gtk
