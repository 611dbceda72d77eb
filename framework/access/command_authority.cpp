/*
 * Decides whether a page may call a native command. check() lets the channel fetch command
 * through, otherwise asks resolve(), and finally applies the no-grant rule for local program
 * commands. resolve() first scans the command's denial entries and refuses on any match, then
 * collects the matching grant entries in list order. Each scan uses its own EntryMatcher, whose
 * memos share glob and pattern results across the entries of one list. make_remote reads a
 * prefilter from a compiled pattern's literal parts, so most foreign origins fail before a full
 * pattern test.
 */
#include "framework/access/command_authority.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestrel {
namespace {

// Glob lists are compared by pattern text, element by element, so lists of different lengths
// differ. Two empty lists are both null ranges and compare equal.
bool same_globs(const GlobList& a, const GlobList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.pattern() == y.pattern(); });
}

// Characters that only ever stand for themselves in a pattern component.
bool is_plain(std::string_view component) {
  // An empty component passes, and make_remote relies on this for a pattern without a port.
  return std::all_of(component.begin(), component.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// Small per-call memo: the entries of a list share a few globs and compiled
// patterns, so each is matched at most once per call.
template <class Key>
class Memo {
 public:
  template <class F>
  bool get(const Key& key, F&& compute) {
    // This is a linear scan of at most eight slots. string_view keys compare by content, so equal
    // glob texts from different entries share one result.
    for (size_t i = 0; i < used_; ++i) {
      if (slots_[i].first == key) return slots_[i].second;
    }
    const bool value = compute();
    // Once all eight slots are full, new keys are still computed but not stored, so results stay
    // correct and are only uncached.
    if (used_ < slots_.size()) slots_[used_++] = {key, value};
    return value;
  }

 private:
  std::array<std::pair<Key, bool>, 8> slots_{};
  size_t used_ = 0;
};

// Tests grant entries against one call. Cheap tests come first: local or
// remote, then the pattern's prefilter, then the labels, then the pattern.
class EntryMatcher {
 public:
  EntryMatcher(std::string_view window_label, std::string_view webview_label,
               const CallOrigin& origin)
      : window_(window_label), webview_(webview_label), origin_(origin) {}

  bool operator()(const CommandGrant& entry) {
    const ExecutionContext& c = entry.context;
    if (c.local != origin_.local) return false;
    // A remote entry needs a compiled pattern and a caller URL, so an unlisted origin matches no
    // remote entry. The prefilter rejects a wrong scheme, host or port before any label is tested.
    if (!c.local && !(c.pattern && origin_.url && c.prefilter.admits(*origin_.url))) {
      return false;
    }
    if (!labels_match(entry)) return false;
    // A local entry needs no pattern test, so it matches as soon as the labels do.
    if (c.local) return true;
    // Results are memoised by pattern pointer, because entries of one context share one compiled
    // pattern.
    return patterns_.get(c.pattern.get(), [&] { return c.pattern->test(*origin_.url); });
  }

 private:
  bool labels_match(const CommandGrant& entry) {
    const auto any = [this](const GlobList& globs, bool webview) {
      const std::string_view label = webview ? webview_ : window_;
      return std::any_of(globs.begin(), globs.end(), [&](const url::Glob& g) {
        // Window and web view globs use separate memos, because the same glob text is tested
        // against a different label on each side.
        return (webview ? webview_globs_ : window_globs_).get(g.pattern(), [&] {
          return g.matches(label);
        });
      });
    };
    // Web view globs are tried first. An entry with both lists empty matches no call, since any_of
    // over an empty range is false.
    return any(entry.webviews, true) || any(entry.windows, false);
  }

  std::string_view window_;
  std::string_view webview_;
  const CallOrigin& origin_;
  Memo<std::string_view> window_globs_;  // by glob text: equal texts match alike
  Memo<std::string_view> webview_globs_;
  Memo<const url::UrlPattern*> patterns_;
};

}  // namespace

bool ExecutionContext::Prefilter::admits(const url::Url& url) const {
  // Each field that is present is a necessary condition, and an absent field constrains nothing,
  // so a default Prefilter admits every URL.
  if (scheme && url.scheme() != *scheme) return false;
  if (host && url.hostname() != *host) return false;
  if (host_suffix && !url.hostname().ends_with(*host_suffix)) return false;
  if (port && url.port() != *port) return false;
  return true;
}

ExecutionContext ExecutionContext::make_local() {
  ExecutionContext c;
  c.local = true;
  return c;
}

ExecutionContext ExecutionContext::make_remote(std::string text,
                                               std::shared_ptr<const url::UrlPattern> pattern) {
  ExecutionContext c;
  c.pattern_text = SharedText(std::move(text));
  c.pattern = std::move(pattern);
  // Without a compiled pattern the prefilter stays empty, and the entry cannot match a remote call
  // because both matchers require a pattern.
  if (!c.pattern) return c;
  const url::UrlPattern& p = *c.pattern;
  if (!p.protocol().empty() && is_plain(p.protocol())) c.prefilter.scheme = p.protocol();
  const std::string_view host = p.hostname();
  if (!host.empty() && is_plain(host)) {
    c.prefilter.host = host;
  } else if (host.size() > 2 && host.starts_with("*.") && is_plain(host.substr(1))) {
    c.prefilter.host_suffix = host.substr(1);
  }
  // An empty port counts as plain, so a pattern with no port admits only URLs whose port() is
  // empty as well.
  if (is_plain(p.port())) c.prefilter.port = p.port();
  return c;
}

bool ExecutionContext::matches(const CallOrigin& origin) const {
  // Local and remote never cross: two local sides match, and a mixed pair never does.
  if (local || origin.local) return local && origin.local;
  // This runs the same tests as EntryMatcher, without labels or memoising.
  return pattern && origin.url && prefilter.admits(*origin.url) && pattern->test(*origin.url);
}

bool operator==(const CommandGrant& a, const CommandGrant& b) {
  return a.context == b.context && same_globs(a.windows, b.windows) &&
         same_globs(a.webviews, b.webviews) && a.scope_id == b.scope_id;
}

CommandAuthority::CommandAuthority(CatalogueMap catalogues, GrantTable granted, GrantTable denied,
                                   std::map<uint64_t, Scope> command_scopes,
                                   std::map<std::string, Scope, std::less<>> global_scopes,
                                   bool program_commands_need_grant)
    : catalogues_(std::move(catalogues)),
      granted_(std::move(granted)),
      denied_(std::move(denied)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      program_commands_need_grant_(program_commands_need_grant) {}

std::optional<std::vector<CommandGrant>> CommandAuthority::resolve(std::string_view command,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label,
                                                                   const CallOrigin& origin) const {
  // A denial that matches the call wins over every grant.
  if (const auto it = denied_.find(command); it != denied_.end()) {
    EntryMatcher denies(window_label, webview_label, origin);
    // any_of takes the matcher by value, so its memos live only for this scan of the denial list.
    if (std::any_of(it->second.begin(), it->second.end(), denies)) return std::nullopt;
  }
  const auto it = granted_.find(command);
  if (it == granted_.end()) return std::nullopt;

  // Find the matches first so that the result is allocated once, at its size.
  EntryMatcher matches(window_label, webview_label, origin);
  const std::vector<CommandGrant>& entries = it->second;
  // Indices of up to 32 matches are held on the stack, so the result can be reserved at its exact
  // size.
  std::array<uint32_t, 32> found{};
  size_t count = 0;
  size_t index = 0;
  for (; index < entries.size() && count < found.size(); ++index) {
    if (matches(entries[index])) found[count++] = static_cast<uint32_t>(index);
  }
  // Nothing matched and the whole list was scanned, so nothing needs allocating. When the table
  // fills, index stops early and the tail loop continues from there.
  if (count == 0 && index == entries.size()) return std::nullopt;
  std::vector<CommandGrant> matched;
  matched.reserve(count);
  for (size_t i = 0; i < count; ++i) matched.push_back(entries[found[i]]);
  // Lists longer than the table above are rare: the rest is matched as it comes.
  for (; index < entries.size(); ++index) {
    if (matches(entries[index])) matched.push_back(entries[index]);
  }
  if (matched.empty()) return std::nullopt;
  return matched;
}

AccessDecision CommandAuthority::check(std::string_view command, std::string_view window_label,
                                       std::string_view webview_label,
                                       const CallOrigin& origin) const {
  AccessDecision decision;
  // This command passes before any table lookup, so even a matching denial does not refuse it.
  if (command == kChannelFetchCommand) {
    decision.allowed = true;
    return decision;
  }
  if (auto grants = resolve(command, window_label, webview_label, origin)) {
    decision.allowed = true;
    decision.grants = std::move(*grants);
    return decision;
  }
  // Any command without the "plugin:" prefix is a program command. Plug-in commands and remote
  // program commands fall through to refusal here.
  const bool program_command = !command.starts_with("plugin:");
  if (program_command && origin.local && !program_commands_need_grant_) {
    decision.allowed = true;
    return decision;
  }
  decision.refusal = not_allowed_text(command);
  return decision;
}

const Scope* CommandAuthority::global_scope(std::string_view plugin) const {
  const auto it = global_scopes_.find(plugin);
  // Returns nullptr when the plug-in has no global scope. The pointer refers into the authority's
  // own map.
  return it == global_scopes_.end() ? nullptr : &it->second;
}

const Scope* CommandAuthority::command_scope(uint64_t scope_id) const {
  const auto it = command_scopes_.find(scope_id);
  return it == command_scopes_.end() ? nullptr : &it->second;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace kestrel
