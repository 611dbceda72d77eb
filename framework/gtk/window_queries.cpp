#include "framework/gtk/window_queries.h"

#include <cmath>

namespace kestrel::gtk {
namespace {

double scale_of(GtkWidget* widget) {
  if (GtkNative* native = gtk_widget_get_native(widget)) {
    if (GdkSurface* surface = gtk_native_get_surface(native))
      return gdk_surface_get_scale_factor(surface);
  }
  return gtk_widget_get_scale_factor(widget);
}

Json physical_size(double width, double height, double scale) {
  return Json{{"width", static_cast<int64_t>(std::lround(width * scale))},
              {"height", static_cast<int64_t>(std::lround(height * scale))}};
}

bool has_state(GtkWindow* window, GdkToplevelState state) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & state) != 0;
}

}  // namespace

std::optional<Result<Json>> query_window(GtkWindow* window, WebKitWebView* view,
                                         std::string_view command, const Json&) {
  GtkWidget* widget = GTK_WIDGET(window);
  double scale = scale_of(widget);
  if (command == "title") {
    const char* title = gtk_window_get_title(window);
    return Result<Json>(Json(title ? title : ""));
  }
  if (command == "is_visible") return Result<Json>(Json(bool(gtk_widget_get_visible(widget))));
  if (command == "is_minimized") {
    return Result<Json>(Json(has_state(window, GDK_TOPLEVEL_STATE_MINIMIZED)));
  }
  if (command == "is_maximized") return Result<Json>(Json(bool(gtk_window_is_maximized(window))));
  if (command == "is_fullscreen") {
    return Result<Json>(Json(bool(gtk_window_is_fullscreen(window))));
  }
  if (command == "is_focused") return Result<Json>(Json(bool(gtk_window_is_active(window))));
  if (command == "is_decorated") {
    return Result<Json>(Json(bool(gtk_window_get_decorated(window))));
  }
  if (command == "is_resizable") {
    return Result<Json>(Json(bool(gtk_window_get_resizable(window))));
  }
  if (command == "is_closable") return Result<Json>(Json(bool(gtk_window_get_deletable(window))));
  if (command == "is_enabled") return Result<Json>(Json(bool(gtk_widget_get_sensitive(widget))));
  if (command == "scale_factor") return Result<Json>(Json(scale));
  if (command == "inner_size" || command == "webview_size") {
    GtkWidget* content = GTK_WIDGET(view);
    int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
    if (width == 0 && height == 0) gtk_window_get_default_size(window, &width, &height);
    return Result<Json>(physical_size(width, height, scale));
  }
  if (command == "outer_size") {
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    if (width == 0 && height == 0) gtk_window_get_default_size(window, &width, &height);
    return Result<Json>(physical_size(width, height, scale));
  }
  if (command == "webview_position") return Result<Json>(Json{{"x", 0}, {"y", 0}});
  return std::nullopt;
}

}  // namespace kestrel::gtk
