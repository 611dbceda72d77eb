#include "framework/access/permission_catalogue.h"

namespace kestrel {

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string id;
  id.reserve(prefix.size() + command.size());
  id.append(prefix);
  for (char c : command) id.push_back(c == '_' ? '-' : c);
  return id;
}

namespace {

Permission rule_permission(std::string identifier, std::string_view command, bool allow) {
  Permission p;
  p.identifier = std::move(identifier);
  (allow ? p.allowed_commands : p.denied_commands).emplace_back(command);
  return p;
}

}  // namespace

PermissionCatalogue catalogue_by_identifier_rule(
    std::span<const std::string_view> commands, std::span<const std::string_view> default_members) {
  PermissionCatalogue catalogue;

  PermissionSet set;
  set.identifier = "default";
  set.members.assign(default_members.begin(), default_members.end());
  catalogue.default_set = std::move(set);

  // Commands come in byte order and "_" -> "-" keeps it, so each half goes in
  // at the end of the map: every "allow-" before every "deny-".
  for (std::string_view prefix : {std::string_view("allow-"), std::string_view("deny-")}) {
    for (std::string_view command : commands) {
      std::string id = permission_identifier(prefix, command);
      Permission p = rule_permission(id, command, prefix == "allow-");
      catalogue.permissions.emplace_hint(catalogue.permissions.end(), std::move(id), std::move(p));
    }
  }
  return catalogue;
}

}  // namespace kestrel
