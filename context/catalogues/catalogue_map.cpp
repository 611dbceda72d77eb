/*
 * Gathers the sixteen permission catalogues into one CatalogueMap keyed by name, adding them in
 * ascending key order.
 */
#include "context/catalogues/catalogues.h"

namespace mirel {

CatalogueMap build_catalogue_map() {
  CatalogueMap map;
  // In key order; each insert goes at the end.
  const auto add = [&map](std::string_view key, PermissionCatalogue catalogue) {
    // The end() hint fits because every key sorts after the one before, e.g. "core" before
    // "core:app" as a prefix, and "core:window" before "deep-link".
    map.emplace_hint(map.end(), std::string(key), std::move(catalogue));
  };
  add("core", core_catalogue());
  add("core:app", core_app_catalogue());
  add("core:event", core_event_catalogue());
  add("core:image", core_image_catalogue());
  add("core:menu", core_menu_catalogue());
  add("core:path", core_path_catalogue());
  add("core:resources", core_resources_catalogue());
  add("core:tray", core_tray_catalogue());
  add("core:webview", core_webview_catalogue());
  add("core:window", core_window_catalogue());
  add("deep-link", deep_link_catalogue());
  add("notification", notification_catalogue());
  add("opener", opener_catalogue());
  add("process", process_catalogue());
  add("shell", shell_catalogue());
  add("store", store_catalogue());
  return map;
}

}  // namespace mirel
