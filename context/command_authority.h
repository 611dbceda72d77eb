// The permission manifest: which commands pages may call, from which window
// and origin.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/call_origin.h"
#include "context/catalogues/permission_catalogue.h"
#include "framework/core/json.h"
#include "framework/url/glob.h"
#include "framework/url/url_pattern.h"

namespace mirel {

// Where a grant entry applies: the local content, or remote pages matching a
// compiled URL pattern.
struct ExecutionContext {
  bool local = false;
  std::string pattern_text;                          // remote only: the constructor string
  std::shared_ptr<const kestrel::url::UrlPattern> pattern;  // remote only
};

struct CommandGrant {
  ExecutionContext context;
  std::vector<kestrel::url::Glob> windows;
  std::vector<kestrel::url::Glob> webviews;
  std::optional<uint64_t> scope_id;
};

struct Scope {
  std::vector<kestrel::Json> allow;
  std::vector<kestrel::Json> deny;
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// The outcome of checking one call (resolve plus the decision step).
struct AccessDecision {
  bool allowed = false;
  std::vector<CommandGrant> grants;  // the matching entries, in list order (may be empty
                                     // for the calls that need no grant)
  std::string refusal;               // "Command {} not allowed by ACL" when refused
};

class CommandAuthority {
 public:
  CommandAuthority(CatalogueMap catalogues, GrantTable granted, GrantTable denied,
                   std::map<uint64_t, Scope> command_scopes,
                   std::map<std::string, Scope, std::less<>> global_scopes,
                   bool program_commands_need_grant);

  // The matching grant entries in list order, or nullopt for no grant.
  std::optional<std::vector<CommandGrant>> resolve(std::string_view command,
                                                   std::string_view window_label,
                                                   std::string_view webview_label,
                                                   const CallOrigin& origin) const;

  // resolve() plus the decision: plug-in commands and remote program commands
  // need a grant; program commands from local content pass while the flag is
  // clear; the framework's channel-data fetch command always passes.
  AccessDecision check(std::string_view command, std::string_view window_label,
                       std::string_view webview_label, const CallOrigin& origin) const;

  const Scope* global_scope(std::string_view plugin) const;
  const CatalogueMap& catalogues() const { return catalogues_; }
  const GrantTable& granted() const { return granted_; }
  const GrantTable& denied() const { return denied_; }
  bool program_commands_need_grant() const { return program_commands_need_grant_; }

 private:
  CatalogueMap catalogues_;
  GrantTable granted_;
  GrantTable denied_;
  std::map<uint64_t, Scope> command_scopes_;
  std::map<std::string, Scope, std::less<>> global_scopes_;
  bool program_commands_need_grant_;
};

// The framework's channel-data fetch command, which never needs a grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__kestrel_channel__|fetch";

std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command {} not found"

}  // namespace mirel
