/*
 * Answers read-only window queries by name. query_window looks the command up in a constant table
 * of plain functions, and each function builds a Json value from the current GTK state of the
 * window and its web view. Names not in the table give nullopt. Sizes are converted from logical
 * to physical pixels with the scale factor of the window's surface.
 */
#include "framework/gtk/window_queries.h"

#include <cmath>

#include "framework/base/handler_table.h"

namespace kestrel::gtk {
namespace {

// Prefers the scale factor of the surface the widget is shown on, which exists only once the
// widget is realized. Before that it falls back to the widget's own scale factor.
double scale_of(GtkWidget* widget) {
  if (GtkNative* native = gtk_widget_get_native(widget)) {
    if (GdkSurface* surface = gtk_native_get_surface(native))
      return gdk_surface_get_scale_factor(surface);
  }
  return gtk_widget_get_scale_factor(widget);
}

// Each logical dimension is multiplied by the scale and rounded to the nearest integer; for
// example, 800 by 600 at scale 2 gives {"width": 1600, "height": 1200}.
Json physical_size(double width, double height, double scale) {
  return Json{{"width", static_cast<int64_t>(std::lround(width * scale))},
              {"height", static_cast<int64_t>(std::lround(height * scale))}};
}

// A window without a surface, or whose surface is not a toplevel, reports no state, so
// is_minimized answers false for it.
bool has_state(GtkWindow* window, GdkToplevelState state) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & state) != 0;
}

// A window with no title answers an empty string rather than null.
Json title(GtkWindow* window, WebKitWebView*) {
  const char* text = gtk_window_get_title(window);
  return Json(text ? text : "");
}

Json is_visible(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_widget_get_visible(GTK_WIDGET(window))));
}

Json is_minimized(GtkWindow* window, WebKitWebView*) {
  return Json(has_state(window, GDK_TOPLEVEL_STATE_MINIMIZED));
}

Json is_maximized(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_window_is_maximized(window)));
}

Json is_fullscreen(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_window_is_fullscreen(window)));
}

Json is_focused(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_window_is_active(window)));
}

Json is_decorated(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_window_get_decorated(window)));
}

Json is_resizable(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_window_get_resizable(window)));
}

Json is_closable(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_window_get_deletable(window)));
}

Json is_enabled(GtkWindow* window, WebKitWebView*) {
  return Json(bool(gtk_widget_get_sensitive(GTK_WIDGET(window))));
}

Json scale_factor(GtkWindow* window, WebKitWebView*) { return Json(scale_of(GTK_WIDGET(window))); }

// Measures the web view rather than the window, so decorations and header bars are left out.
// Before allocation the width and height are both 0, and the window's default size is reported
// instead. That happens only when both are zero.
Json inner_size(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* content = GTK_WIDGET(view);
  int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
  if (width == 0 && height == 0) gtk_window_get_default_size(window, &width, &height);
  return physical_size(width, height, scale_of(GTK_WIDGET(window)));
}

Json outer_size(GtkWindow* window, WebKitWebView*) {
  GtkWidget* widget = GTK_WIDGET(window);
  int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  if (width == 0 && height == 0) gtk_window_get_default_size(window, &width, &height);
  return physical_size(width, height, scale_of(widget));
}

// Always answers the origin, whatever the window or view.
Json webview_position(GtkWindow*, WebKitWebView*) { return Json{{"x", 0}, {"y", 0}}; }

using Query = Json (*)(GtkWindow*, WebKitWebView*);

// "webview_size" shares inner_size, so both names give the same answer.
constexpr NamedHandler<Query> kQueries[] = {
    {"title", title},
    {"is_visible", is_visible},
    {"is_minimized", is_minimized},
    {"is_maximized", is_maximized},
    {"is_fullscreen", is_fullscreen},
    {"is_focused", is_focused},
    {"is_decorated", is_decorated},
    {"is_resizable", is_resizable},
    {"is_closable", is_closable},
    {"is_enabled", is_enabled},
    {"scale_factor", scale_factor},
    {"inner_size", inner_size},
    {"webview_size", inner_size},
    {"outer_size", outer_size},
    {"webview_position", webview_position},
};
// A duplicate name in the table fails the build.
static_assert(names_are_unique(kQueries));

}  // namespace

// An unknown command gives nullopt, so the caller can look elsewhere. A known command gives a
// Result built from the query's value.
std::optional<Result<Json>> query_window(GtkWindow* window, WebKitWebView* view,
                                         std::string_view command, const Json&) {
  const Query* query = find_handler<kQueries>(command);
  if (!query) return std::nullopt;
  return Result<Json>((*query)(window, view));
}

}  // namespace kestrel::gtk
