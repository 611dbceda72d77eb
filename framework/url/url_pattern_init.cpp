// Processing of a component dictionary: inheriting from the base URL, and
// canonicalising URL input.
#include <optional>

#include "framework/url/url_pattern_canonicalize.h"
#include "framework/url/url_pattern_component.h"
#include "framework/url/url_pattern_parts.h"

namespace kestrel::url::pattern {

namespace {

// Text taken from the base URL is escaped for patterns, so its "*", ":" or "{" stay literal; URL
// input keeps it raw.
std::string base_string(std::string_view value, InitType type) {
  return type == InitType::pattern ? escape_pattern_string(value) : std::string(value);
}

// For patterns an escaped "\/" or a group opening "{/" also starts an absolute path; URL input
// counts only a leading "/".
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Result<std::string> process_pathname(std::string_view value, std::string_view protocol,
                                     InitType type) {
  // Pattern text is returned unchanged; only URL input is canonicalised, in the way its protocol
  // picks.
  if (type == InitType::pattern) return std::string(value);
  // No protocol counts as special: the common "/"-path canonicalisation.
  if (protocol.empty() || is_special_scheme(protocol)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

// A component the dictionary gives, without the delimiter that may end
// ("protocol:") or start ("?search", "#hash") it.
std::optional<std::string_view> given(const std::optional<std::string>& value,
                                      std::string_view prefix = {}, std::string_view suffix = {}) {
  // given(protocol "https:", "", ":") yields "https"; at most one delimiter is removed, and a
  // value without it is returned as is.
  if (!value) return std::nullopt;
  std::string_view v = *value;
  if (!prefix.empty() && v.starts_with(prefix)) v.remove_prefix(prefix.size());
  if (!suffix.empty() && v.ends_with(suffix)) v.remove_suffix(suffix.size());
  return v;
}

// Stores a component the dictionary gives (nothing when it gives none): URL
// input is canonicalised, pattern input is kept as written.
template <class Canonicalize>
Status set_component(std::optional<std::string>& out, std::optional<std::string_view> value,
                     bool url, const Canonicalize& canonicalize) {
  // A missing value leaves `out` as it is: inherited from the base URL, the empty default of URL
  // input, or missing.
  if (!value) return {};
  if (!url) {
    out = std::string(*value);
    return {};
  }
  // A failed canonicalisation returns its error and leaves `out` unchanged.
  auto c = canonicalize(*value);
  if (!c.ok()) return fail(c.error());
  out = std::move(*c);
  return {};
}

}  // namespace

// Builds the result in layers: defaults, then base URL inheritance, then the dictionary's own
// values in protocol-first order, since port and pathname canonicalisation depend on the final
// protocol.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  // URL input has every component, so all start as ""; pattern components that are not given stay
  // missing.
  if (type == InitType::url) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }

  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed.ok()) return fail("invalid base URL \"" + *init.base_url + "\": " + parsed.error());
    base = std::move(*parsed);
    // Inheritance stops at the first component the dictionary gives, in URL order: giving only a
    // pathname still inherits protocol, hostname and port but not search or hash; username and
    // password are inherited only for URL input.
    const bool p = init.protocol.has_value(), h = init.hostname.has_value(),
               po = init.port.has_value(), u = init.username.has_value(),
               pw = init.password.has_value(), pa = init.pathname.has_value(),
               s = init.search.has_value(), ha = init.hash.has_value();
    if (!p) result.protocol = base_string(base->scheme(), type);
    if (type != InitType::pattern && !p && !h && !po && !u)
      result.username = base_string(base->username(), type);
    if (type != InitType::pattern && !p && !h && !po && !u && !pw)
      result.password = base_string(base->password(), type);
    if (!p && !h) result.hostname = base_string(base->hostname(), type);
    if (!p && !h && !po) result.port = std::string(base->port());
    if (!p && !h && !po && !pa) result.pathname = base_string(base->pathname(), type);
    if (!p && !h && !po && !pa && !s) result.search = base_string(base->query().value_or(""), type);
    if (!p && !h && !po && !pa && !s && !ha)
      result.hash = base_string(base->fragment().value_or(""), type);
  }

  const bool url = type == InitType::url;
  Status set =
      set_component(result.protocol, given(init.protocol, "", ":"), url, canonicalize_protocol);
  if (set.ok())
    set = set_component(result.username, given(init.username), url, canonicalize_username);
  if (set.ok())
    set = set_component(result.password, given(init.password), url, canonicalize_password);
  if (set.ok())
    set = set_component(result.hostname, given(init.hostname), url, canonicalize_hostname);
  // The final protocol, given or inherited, drives the default port and pathname canonicalisation;
  // it is "" when neither supplies one.
  const std::string protocol = result.protocol.value_or("");
  const auto canonicalize_port_of_protocol = [&](std::string_view v) {
    return canonicalize_port(v, protocol);
  };
  if (set.ok())
    set = set_component(result.port, given(init.port), url, canonicalize_port_of_protocol);
  if (!set.ok()) return fail(set.error());
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is resolved against the base path up to its last "/": base "/a/b" with
    // "c" gives "/a/c". An opaque base path is never combined.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = base_string(base->pathname(), type);
      const size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    auto c = process_pathname(pathname, protocol, type);
    if (!c.ok()) return fail(c.error());
    result.pathname = std::move(*c);
  }
  // Search and hash come last, with their leading "?" and "#" stripped.
  set = set_component(result.search, given(init.search, "?"), url, canonicalize_search);
  if (set.ok()) set = set_component(result.hash, given(init.hash, "#"), url, canonicalize_hash);
  if (!set.ok()) return fail(set.error());
  return result;
}

}  // namespace kestrel::url::pattern
