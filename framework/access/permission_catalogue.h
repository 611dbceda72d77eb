// The permission catalogues of the framework's core plug-ins and of the
// program's plug-ins: which permissions exist, which commands each allows or
// denies, and which permissions make up a plug-in's default set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/json.h"

namespace kestrel {

// Optional fields keep "absent" apart from "empty" throughout.
struct Permission {
  std::optional<uint64_t> version;  // non-zero when present
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<Json>> scope_allow;
  std::optional<std::vector<Json>> scope_deny;
  std::optional<std::vector<uint8_t>> platforms;  // target-platform codes

  friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Identifiers of this catalogue ("allow-version") or qualified ones of
  // another ("core:app:default"), in the set's own order.
  std::vector<std::string> members;

  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// Ordered maps compare keys byte by byte, a prefix first ("core" < "core:app").
template <class T>
using TextMap = std::map<std::string, T, std::less<>>;

struct PermissionCatalogue {
  std::optional<PermissionSet> default_set;
  TextMap<Permission> permissions;  // key == identifier
  TextMap<PermissionSet> permission_sets;
  std::optional<Json> global_scope_schema;

  friend bool operator==(const PermissionCatalogue&, const PermissionCatalogue&) = default;
};

using CatalogueMap = TextMap<PermissionCatalogue>;

// The identifier rule: "allow-" or "deny-" followed by the command with every
// "_" turned into "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// A catalogue made by the identifier rule alone: for each command (given in
// ascending byte order) an allowing and a denying permission, and the default
// set with `default_members` in their own order.
PermissionCatalogue catalogue_by_identifier_rule(std::span<const std::string_view> commands,
                                                 std::span<const std::string_view> default_members);

// Compile-time checks of the catalogue data tables.
namespace catalogue_checks {

constexpr bool strictly_ascending(std::span<const std::string_view> names) {
  for (size_t i = 1; i < names.size(); ++i) {
    if (!(names[i - 1] < names[i])) return false;
  }
  return true;
}

// True when `id` is `prefix` followed by `command` with "_" written as "-".
constexpr bool follows_identifier_rule(std::string_view id, std::string_view prefix,
                                       std::string_view command) {
  if (id.size() != prefix.size() + command.size() || !id.starts_with(prefix)) return false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char expected = command[i] == '_' ? '-' : command[i];
    if (id[prefix.size() + i] != expected) return false;
  }
  return true;
}

// True when every member is the allowing permission of one of `commands`,
// `extra` members aside, and no member repeats.
constexpr bool members_allow_commands(std::span<const std::string_view> members,
                                      std::span<const std::string_view> commands,
                                      std::span<const std::string_view> extra = {}) {
  for (size_t i = 0; i < members.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (members[i] == members[j]) return false;
    }
    const bool is_extra = std::find(extra.begin(), extra.end(), members[i]) != extra.end();
    const bool is_rule = std::any_of(commands.begin(), commands.end(), [&](std::string_view c) {
      return follows_identifier_rule(members[i], "allow-", c);
    });
    if (!is_extra && !is_rule) return false;
  }
  return true;
}

}  // namespace catalogue_checks

}  // namespace kestrel
