// What a window does when its page asks for a new one (window.open, or a
// link, area or form aimed at another browsing context), and with a link a
// user clicked with Ctrl or Shift that reached the view: no second web view
// is ever made. A request that a user gesture started, for an absolute
// http, https, mailto or tel URL fetched with GET, is handed to the system's
// default handler, as a link opening a new window is; any other request
// opens nothing. One gesture hands out at most one URL this way
// (user_gesture_allowance.h).
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>

#include "framework/base/gobject_ptr.h"
#include "framework/gtk/user_gesture_allowance.h"

namespace kestrel::gtk {

// The URL to hand out for a new-window request, or nothing. `method` is the
// request's HTTP method, empty when it has none (mailto:, tel:).
std::optional<std::string> new_window_hand_out(std::string_view url, bool user_gesture,
                                               std::string_view method);

// Whether a navigation of `type` with the keyboard `modifiers` (GdkModifierType)
// held is a link click that opens elsewhere: Ctrl or Shift, without Alt or
// Meta, as the opener's link-click handling reads a click.
bool link_click_opens_elsewhere(WebKitNavigationType type, guint modifiers);

// Answers the new-window policy decisions, and the Ctrl- and Shift-clicked
// links, of the view its handlers are connected to (by the window, with the
// object as their data), as above, until destroyed; the view must outlive
// it. The input watch, added to the view, grants the gestures.
class NewWindowDefault {
 public:
  explicit NewWindowDefault(WebKitWebView* view);
  // Disconnects its handlers.
  ~NewWindowDefault();
  NewWindowDefault(const NewWindowDefault&) = delete;
  NewWindowDefault& operator=(const NewWindowDefault&) = delete;

  // Sees the view's presses before the view's own handlers, and so before
  // the page hears of them.
  GtkEventController* input_watch() const { return input_watch_.get(); }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_input(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);

 private:
  WebKitWebView* view_;
  GObjectPtr<GtkEventController> input_watch_;  // added to the view
  UserGestureAllowance allowance_;
};

}  // namespace kestrel::gtk
