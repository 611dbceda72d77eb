// The catalogues of the path, resources and tray core plug-ins.
#include <array>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

using catalogue_checks::members_allow_commands;
using catalogue_checks::strictly_ascending;

// Byte order puts "resolve" before "resolve_directory", because a prefix sorts first.
constexpr std::array<std::string_view, 8> kPathCommands = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
// All eight path commands are granted by default; only membership is asserted, not this order.
constexpr std::array<std::string_view, 8> kPathDefault = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};
static_assert(strictly_ascending(kPathCommands));
static_assert(members_allow_commands(kPathDefault, kPathCommands));

// A one-entry list is ordered by itself, so only the membership check is asserted for it.
constexpr std::array<std::string_view, 1> kResourcesCommands = {"close"};
constexpr std::array<std::string_view, 1> kResourcesDefault = {"allow-close"};
static_assert(members_allow_commands(kResourcesDefault, kResourcesCommands));

// Byte order puts "set_icon" before "set_icon_as_template" because it is a prefix, and that before
// "set_icon_with_as_template" because 'a' sorts below 'w'.
constexpr std::array<std::string_view, 12> kTrayCommands = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
// All twelve tray commands have their permission in the default set.
constexpr std::array<std::string_view, 12> kTrayDefault = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};
static_assert(strictly_ascending(kTrayCommands));
static_assert(members_allow_commands(kTrayDefault, kTrayCommands));

}  // namespace

// Each of these three functions hands its pair of lists straight to the identifier rule.
PermissionCatalogue core_path_catalogue() {
  return catalogue_by_identifier_rule(kPathCommands, kPathDefault);
}

PermissionCatalogue core_resources_catalogue() {
  return catalogue_by_identifier_rule(kResourcesCommands, kResourcesDefault);
}

PermissionCatalogue core_tray_catalogue() {
  return catalogue_by_identifier_rule(kTrayCommands, kTrayDefault);
}

}  // namespace mirel
