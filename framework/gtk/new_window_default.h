// What a window does when its page asks for a new one (window.open, or a
// link, area or form aimed at another browsing context): no second web view
// is ever made. A request that a user gesture started, for an absolute http,
// https, mailto or tel URL fetched with GET, is handed to the system's
// default handler, as a link opening a new window is; any other request
// opens nothing.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::gtk {

// The URL to hand out for a new-window request, or nothing. `method` is the
// request's HTTP method, empty when it has none (mailto:, tel:).
std::optional<std::string> new_window_hand_out(std::string_view url, bool user_gesture,
                                               std::string_view method);

// Answers the view's new-window policy decisions as above.
void use_new_window_default(WebKitWebView* view);

}  // namespace kestrel::gtk
