// The read-only window and web-view page commands GTK can answer.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"

namespace kestrel::gtk {

// Sizes are physical pixels ({"width", "height"}), positions {"x", "y"};
// nullopt for a command GTK cannot answer.
std::optional<Result<Json>> query_window(GtkWindow* window, WebKitWebView* view,
                                         std::string_view command, const Json& args);

}  // namespace kestrel::gtk
