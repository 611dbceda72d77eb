// The catalogue of the webview core plug-in.
#include <array>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

// Strict byte order is asserted. For example, "set_webview_zoom" must precede "webview_close", and
// "webview_position" must precede "webview_show".
constexpr std::array<std::string_view, 18> kWebviewCommands = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Only four of the eighteen commands are in the default set: listing webviews, reading position
// and size, and the devtools toggle. The other fourteen have no default permission.
constexpr std::array<std::string_view, 4> kWebviewDefault = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};
static_assert(catalogue_checks::strictly_ascending(kWebviewCommands));
static_assert(catalogue_checks::members_allow_commands(kWebviewDefault, kWebviewCommands));

}  // namespace

PermissionCatalogue core_webview_catalogue() {
  return catalogue_by_identifier_rule(kWebviewCommands, kWebviewDefault);
}

}  // namespace mirel
