// The catalogue of the menu core plug-in.
#include <array>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

// The list is sorted by bytes, which is why "set_as_window_menu" comes before
// "set_as_windows_menu_for_nsapp": at the first difference, '_' sorts below 's'. The assertion
// below rejects any other order at compile time.
constexpr std::array<std::string_view, 22> kMenuCommands = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// Each of the 22 commands has its allow-permission here. The order is free, since only membership
// in the command list is asserted.
constexpr std::array<std::string_view, 22> kMenuDefault = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};
static_assert(catalogue_checks::strictly_ascending(kMenuCommands));
static_assert(catalogue_checks::members_allow_commands(kMenuDefault, kMenuCommands));

}  // namespace

// Nothing beyond the rule-built permissions is added, unlike the opener catalogue.
PermissionCatalogue core_menu_catalogue() {
  return catalogue_by_identifier_rule(kMenuCommands, kMenuDefault);
}

}  // namespace mirel
