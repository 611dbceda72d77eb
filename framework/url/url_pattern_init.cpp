// Processing of a component dictionary: inheriting from the base URL, and
// canonicalising URL input.
#include <optional>

#include "framework/url/url_pattern_canonicalize.h"
#include "framework/url/url_pattern_component.h"
#include "framework/url/url_pattern_parts.h"

namespace kestrel::url::pattern {

namespace {

std::string base_string(std::string_view value, InitType type) {
  return type == InitType::pattern ? escape_pattern_string(value) : std::string(value);
}

bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Result<std::string> process_pathname(std::string_view value, std::string_view protocol,
                                     InitType type) {
  if (type == InitType::pattern) return std::string(value);
  // No protocol counts as special: the common "/"-path canonicalisation.
  if (protocol.empty() || is_special_scheme(protocol)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  if (type == InitType::url) {
    result.protocol = result.username = result.password = result.hostname = result.port =
        result.pathname = result.search = result.hash = std::string();
  }

  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed.ok()) return fail("invalid base URL \"" + *init.base_url + "\": " + parsed.error());
    base = std::move(*parsed);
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
  if (init.protocol) {
    std::string_view v = *init.protocol;
    if (!v.empty() && v.back() == ':') v.remove_suffix(1);
    if (url) {
      auto c = canonicalize_protocol(v);
      if (!c.ok()) return fail(c.error());
      result.protocol = std::move(*c);
    } else {
      result.protocol = std::string(v);
    }
  }
  if (init.username) {
    if (url) {
      auto c = canonicalize_username(*init.username);
      if (!c.ok()) return fail(c.error());
      result.username = std::move(*c);
    } else {
      result.username = *init.username;
    }
  }
  if (init.password) {
    if (url) {
      auto c = canonicalize_password(*init.password);
      if (!c.ok()) return fail(c.error());
      result.password = std::move(*c);
    } else {
      result.password = *init.password;
    }
  }
  if (init.hostname) {
    if (url) {
      auto c = canonicalize_hostname(*init.hostname);
      if (!c.ok()) return fail(c.error());
      result.hostname = std::move(*c);
    } else {
      result.hostname = *init.hostname;
    }
  }
  const std::string protocol = result.protocol.value_or("");
  if (init.port) {
    if (url) {
      auto c = canonicalize_port(*init.port, protocol);
      if (!c.ok()) return fail(c.error());
      result.port = std::move(*c);
    } else {
      result.port = *init.port;
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = base_string(base->pathname(), type);
      const size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    auto c = process_pathname(pathname, protocol, type);
    if (!c.ok()) return fail(c.error());
    result.pathname = std::move(*c);
  }
  if (init.search) {
    std::string_view v = *init.search;
    if (!v.empty() && v.front() == '?') v.remove_prefix(1);
    if (url) {
      auto c = canonicalize_search(v);
      if (!c.ok()) return fail(c.error());
      result.search = std::move(*c);
    } else {
      result.search = std::string(v);
    }
  }
  if (init.hash) {
    std::string_view v = *init.hash;
    if (!v.empty() && v.front() == '#') v.remove_prefix(1);
    if (url) {
      auto c = canonicalize_hash(v);
      if (!c.ok()) return fail(c.error());
      result.hash = std::move(*c);
    } else {
      result.hash = std::string(v);
    }
  }
  return result;
}

}  // namespace kestrel::url::pattern
