// The catalogue of the notification plug-in.
#include <array>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

// Kept in byte order for the assertion below. For example, "register_action_types" comes before
// "register_listener", and "remove_active" comes after both.
constexpr std::array<std::string_view, 16> kNotificationCommands = {
    "batch",
    "cancel",
    "check_permissions",
    "create_channel",
    "delete_channel",
    "get_active",
    "get_pending",
    "is_permission_granted",
    "list_channels",
    "notify",
    "permission_state",
    "register_action_types",
    "register_listener",
    "remove_active",
    "request_permission",
    "show",
};
// Every one of the 16 commands has its allow-permission in the default set. The order here differs
// from the command list and is not checked; only membership is.
constexpr std::array<std::string_view, 16> kNotificationDefault = {
    "allow-is-permission-granted",
    "allow-request-permission",
    "allow-notify",
    "allow-register-action-types",
    "allow-register-listener",
    "allow-cancel",
    "allow-get-pending",
    "allow-remove-active",
    "allow-get-active",
    "allow-check-permissions",
    "allow-show",
    "allow-batch",
    "allow-list-channels",
    "allow-delete-channel",
    "allow-create-channel",
    "allow-permission-state",
};
static_assert(catalogue_checks::strictly_ascending(kNotificationCommands));
static_assert(catalogue_checks::members_allow_commands(kNotificationDefault,
                                                       kNotificationCommands));

}  // namespace

// A plain rule-built catalogue with no extra permission added on top of the two lists.
PermissionCatalogue notification_catalogue() {
  return catalogue_by_identifier_rule(kNotificationCommands, kNotificationDefault);
}

}  // namespace mirel
