// The umbrella catalogue "core" and the catalogues of the app, event and image
// core plug-ins.
#include <array>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

using catalogue_checks::members_allow_commands;
using catalogue_checks::strictly_ascending;

// The umbrella set takes in the default set of each core plug-in, qualified.
constexpr std::array<std::string_view, 9> kCoreDefault = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Command names of the app plug-in; the static_assert below fails the build unless they are
// strictly ascending, which also rules out duplicates.
constexpr std::array<std::string_view, 15> kAppCommands = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "framework_version",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "version",
};
// Only eight of the fifteen commands are granted by default; app_hide, app_show, set_app_theme and
// the data-store commands are left out. Each entry is "allow-" followed by a command with
// underscores written as dashes, e.g. "allow-framework-version" for framework_version, and the
// order need not follow the command list.
constexpr std::array<std::string_view, 8> kAppDefault = {
    "allow-version",           "allow-name",
    "allow-framework-version", "allow-identifier",
    "allow-bundle-type",       "allow-register-listener",
    "allow-remove-listener",   "allow-supports-multiple-windows",
};
static_assert(strictly_ascending(kAppCommands));
// Fails the build unless members_allow_commands holds for the default set against the command
// list.
static_assert(members_allow_commands(kAppDefault, kAppCommands));

constexpr std::array<std::string_view, 4> kEventCommands = {"emit", "emit_to", "listen",
                                                            "unlisten"};
// Every one of the four event commands is granted by default.
constexpr std::array<std::string_view, 4> kEventDefault = {"allow-listen", "allow-unlisten",
                                                           "allow-emit", "allow-emit-to"};
static_assert(strictly_ascending(kEventCommands));
static_assert(members_allow_commands(kEventDefault, kEventCommands));

constexpr std::array<std::string_view, 5> kImageCommands = {"from_bytes", "from_path", "new",
                                                            "rgba", "size"};
// Every one of the five image commands is granted by default.
constexpr std::array<std::string_view, 5> kImageDefault = {
    "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"};
static_assert(strictly_ascending(kImageCommands));
static_assert(members_allow_commands(kImageDefault, kImageCommands));

}  // namespace

// The umbrella catalogue fills only default_set, whose members are qualified identifiers of other
// catalogues' default sets rather than commands of its own.
PermissionCatalogue core_catalogue() {
  PermissionCatalogue catalogue;
  PermissionSet set;
  set.identifier = "default";
  set.members.assign(kCoreDefault.begin(), kCoreDefault.end());
  catalogue.default_set = std::move(set);
  return catalogue;
}

// Passes the same arrays that were checked at compile time, so the commands it receives are known
// to be ascending.
PermissionCatalogue core_app_catalogue() {
  return catalogue_by_identifier_rule(kAppCommands, kAppDefault);
}

PermissionCatalogue core_event_catalogue() {
  return catalogue_by_identifier_rule(kEventCommands, kEventDefault);
}

PermissionCatalogue core_image_catalogue() {
  return catalogue_by_identifier_rule(kImageCommands, kImageDefault);
}

}  // namespace mirel
