// The sixteen permission catalogues, one builder for each, and the catalogue
// map that holds them under their keys.
#pragma once

#include "framework/access/permission_catalogue.h"

namespace mirel {

// The catalogues are the framework's types, filled with this program's contents.
using kestrel::catalogue_by_identifier_rule;
using kestrel::CatalogueMap;
using kestrel::Permission;
using kestrel::PermissionCatalogue;
using kestrel::PermissionSet;
namespace catalogue_checks = kestrel::catalogue_checks;

// core_app_event_image.cpp
PermissionCatalogue core_catalogue();  // the umbrella "core": default sets only
PermissionCatalogue core_app_catalogue();
PermissionCatalogue core_event_catalogue();
PermissionCatalogue core_image_catalogue();
// menu.cpp
PermissionCatalogue core_menu_catalogue();
// path_resources_tray.cpp
PermissionCatalogue core_path_catalogue();
PermissionCatalogue core_resources_catalogue();
PermissionCatalogue core_tray_catalogue();
// webview.cpp
PermissionCatalogue core_webview_catalogue();
// window.cpp
PermissionCatalogue core_window_catalogue();
// deep_link_opener_process_shell.cpp
PermissionCatalogue deep_link_catalogue();
PermissionCatalogue opener_catalogue();
PermissionCatalogue process_catalogue();
PermissionCatalogue shell_catalogue();
// notification.cpp
PermissionCatalogue notification_catalogue();
// store.cpp
PermissionCatalogue store_catalogue();

// The opener's URL scope: the scope allow list of its "allow-default-urls".
std::vector<kestrel::Json> opener_default_url_scope();

// All sixteen, "core" first and "store" last.
CatalogueMap build_catalogue_map();

}  // namespace mirel
