// The permission manifest: which commands pages may call, from which window
// and origin.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/access/call_origin.h"
#include "framework/access/permission_catalogue.h"
#include "framework/base/json.h"
#include "framework/url/glob.h"
#include "framework/url/url_pattern.h"

namespace kestrel {

// An immutable text whose copies share one buffer (grant entries are copied
// into every access decision, so their texts must not be).
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  bool empty() const { return view().empty(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
  friend std::ostream& operator<<(std::ostream& os, const SharedText& t) { return os << t.view(); }

 private:
  std::shared_ptr<const std::string> text_;
};

// An immutable list of label globs whose copies share one vector.
class GlobList {
 public:
  GlobList() = default;
  GlobList(std::vector<url::Glob> globs)  // NOLINT(google-explicit-constructor)
      : globs_(globs.empty() ? nullptr
                             : std::make_shared<const std::vector<url::Glob>>(std::move(globs))) {}
  GlobList(std::initializer_list<url::Glob> globs) : GlobList(std::vector<url::Glob>(globs)) {}

  size_t size() const { return globs_ ? globs_->size() : 0; }
  bool empty() const { return size() == 0; }
  const url::Glob& operator[](size_t i) const { return (*globs_)[i]; }
  const url::Glob* begin() const { return globs_ ? globs_->data() : nullptr; }
  const url::Glob* end() const { return globs_ ? globs_->data() + globs_->size() : nullptr; }

 private:
  std::shared_ptr<const std::vector<url::Glob>> globs_;
};

// Where a grant entry applies: the local content, or remote pages matching a
// compiled URL pattern. Entries of one context share one compiled pattern.
struct ExecutionContext {
  bool local = false;
  SharedText pattern_text;                         // remote only: the constructor string
  std::shared_ptr<const url::UrlPattern> pattern;  // remote only

  // Necessary conditions of `pattern`, read from its literal components, so
  // that pages of other origins are turned away without a pattern match.
  struct Prefilter {
    std::optional<std::string> scheme;       // the protocol, when literal
    std::optional<std::string> host;         // the hostname, when literal
    std::optional<std::string> host_suffix;  // ".example.com" for "*.example.com"
    std::optional<std::string> port;         // the port, when literal ("" for none)
    bool admits(const url::Url& url) const;
  };
  Prefilter prefilter;

  static ExecutionContext make_local();
  static ExecutionContext make_remote(std::string text,
                                      std::shared_ptr<const url::UrlPattern> pattern);

  bool matches(const CallOrigin& origin) const;

  // Compiled patterns compare by their text.
  friend bool operator==(const ExecutionContext& a, const ExecutionContext& b) {
    return a.local == b.local && a.pattern_text == b.pattern_text;
  }
};

struct CommandGrant {
  ExecutionContext context;
  // Entries are copied into every access decision: all of their parts are
  // immutable and shared between copies.
  GlobList windows;   // tested against the hosting window's label
  GlobList webviews;  // tested against the calling web view's label
  std::optional<uint64_t> scope_id;

  friend bool operator==(const CommandGrant& a, const CommandGrant& b);
};

struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;

  friend bool operator==(const Scope&, const Scope&) = default;
};

// Command key -> grant entries, in list order.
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
  CommandAuthority() = default;
  CommandAuthority(CatalogueMap catalogues, GrantTable granted, GrantTable denied,
                   std::map<uint64_t, Scope> command_scopes,
                   std::map<std::string, Scope, std::less<>> global_scopes,
                   bool program_commands_need_grant);

  // The matching grant entries in list order (never empty), or nullopt for no
  // grant. Reads nothing but the two tables; compiles nothing.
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
  const Scope* command_scope(uint64_t scope_id) const;
  const CatalogueMap& catalogues() const { return catalogues_; }
  const GrantTable& granted() const { return granted_; }
  const GrantTable& denied() const { return denied_; }
  const std::map<uint64_t, Scope>& command_scopes() const { return command_scopes_; }
  const std::map<std::string, Scope, std::less<>>& global_scopes() const { return global_scopes_; }
  bool program_commands_need_grant() const { return program_commands_need_grant_; }

  friend bool operator==(const CommandAuthority&, const CommandAuthority&) = default;

 private:
  CatalogueMap catalogues_;
  GrantTable granted_;
  GrantTable denied_;
  std::map<uint64_t, Scope> command_scopes_;
  std::map<std::string, Scope, std::less<>> global_scopes_;
  bool program_commands_need_grant_ = false;
};

// The framework's channel-data fetch command, which never needs a grant.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__kestrel_channel__|fetch";

std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command {} not found"

}  // namespace kestrel
