// The catalogues of the deep-link, opener, process and shell plug-ins.
#include <array>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

using catalogue_checks::members_allow_commands;
using catalogue_checks::strictly_ascending;

// The command list must stay in strictly ascending byte order, which the assertion below enforces
// at compile time. A new command goes where it sorts, for example "is_registered" before
// "register".
constexpr std::array<std::string_view, 4> kDeepLinkCommands = {"get_current", "is_registered",
                                                               "register", "unregister"};
// Default identifiers are "allow-" plus the command name with its underscores turned to hyphens.
// Only get_current is in the default set; register and unregister are not.
constexpr std::array<std::string_view, 1> kDeepLinkDefault = {"allow-get-current"};
static_assert(strictly_ascending(kDeepLinkCommands));
static_assert(members_allow_commands(kDeepLinkDefault, kDeepLinkCommands));

// The one permission outside the identifier rule: it allows no command and
// carries the opener's URL scope.
constexpr std::string_view kDefaultUrls = "allow-default-urls";
// The URL patterns of allow-default-urls, in the order opener_default_url_scope emits them.
constexpr std::array<std::string_view, 4> kDefaultUrlPatterns = {"mailto:*", "tel:*", "http://*",
                                                                 "https://*"};

constexpr std::array<std::string_view, 3> kOpenerCommands = {"open_path", "open_url",
                                                             "reveal_item_in_dir"};
// open_path is listed as a command but has no default permission. kDefaultUrls is named through
// its constant, so the default set and the extra list always hold the same identifier.
constexpr std::array<std::string_view, 3> kOpenerDefault = {
    "allow-open-url", "allow-reveal-item-in-dir", kDefaultUrls};
// Passed to the membership check as the one default member that is allowed to match no command.
constexpr std::array<std::string_view, 1> kOpenerExtra = {kDefaultUrls};
static_assert(strictly_ascending(kOpenerCommands));
static_assert(members_allow_commands(kOpenerDefault, kOpenerCommands, kOpenerExtra));

constexpr std::array<std::string_view, 2> kProcessCommands = {"exit", "restart"};
constexpr std::array<std::string_view, 2> kProcessDefault = {"allow-exit", "allow-restart"};
static_assert(strictly_ascending(kProcessCommands));
static_assert(members_allow_commands(kProcessDefault, kProcessCommands));

constexpr std::array<std::string_view, 5> kShellCommands = {"execute", "kill", "open", "spawn",
                                                            "stdin_write"};
// Of the five shell commands, only open is in the default set.
constexpr std::array<std::string_view, 1> kShellDefault = {"allow-open"};
static_assert(strictly_ascending(kShellCommands));
static_assert(members_allow_commands(kShellDefault, kShellCommands));

}  // namespace

// Builds one {"url": pattern} object per default pattern, four in all, in array order. The result
// is used both by the opener catalogue's permission and by the opener's global scope in
// build_command_authority.
std::vector<kestrel::Json> opener_default_url_scope() {
  std::vector<kestrel::Json> scope;
  scope.reserve(kDefaultUrlPatterns.size());
  for (std::string_view url : kDefaultUrlPatterns) {
    scope.push_back(kestrel::Json::object({{"url", std::string(url)}}));
  }
  return scope;
}

PermissionCatalogue deep_link_catalogue() {
  return catalogue_by_identifier_rule(kDeepLinkCommands, kDeepLinkDefault);
}

PermissionCatalogue opener_catalogue() {
  PermissionCatalogue catalogue = catalogue_by_identifier_rule(kOpenerCommands, kOpenerDefault);
  Permission urls;
  urls.identifier = kDefaultUrls;
  urls.scope_allow = opener_default_url_scope();
  // Added after the rule-built permissions because its identifier names no command, so the
  // identifier rule cannot produce it.
  catalogue.permissions.emplace(std::string(kDefaultUrls), std::move(urls));
  return catalogue;
}

PermissionCatalogue process_catalogue() {
  return catalogue_by_identifier_rule(kProcessCommands, kProcessDefault);
}

PermissionCatalogue shell_catalogue() {
  return catalogue_by_identifier_rule(kShellCommands, kShellDefault);
}

}  // namespace mirel
