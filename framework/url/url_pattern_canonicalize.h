// Canonicalisation of URL component texts the way the URL parser would store
// them, for URL Pattern fixed text and for the inputs that patterns are
// matched against. Each runs the URL parser's setter on a dummy URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/base/result.h"

namespace kestrel::url::pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
// `protocol` (already canonical, without ":") decides the default port.
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol = std::nullopt);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

bool is_special_scheme(std::string_view scheme);
std::optional<std::string_view> default_port_of(std::string_view scheme);

}  // namespace kestrel::url::pattern
