// Capability "default": the grants for window "main" from the local content,
// the service origin and its subdomains, and, in builds for a service on this
// machine only, the local development origins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/access/command_authority.h"

namespace mirel {

// The grant tables are the framework's types, filled with this program's grants.
using kestrel::CallOrigin;
using kestrel::CommandAuthority;
using kestrel::CommandGrant;
using kestrel::ExecutionContext;
using kestrel::GrantTable;
using kestrel::Scope;

inline constexpr std::string_view kMainWindowGlob = "main";

// Whether the table grants the development origins on port 3000: only when
// the service itself is on a loopback host (development and test builds).
// A release build must not hand the bridge to whatever listens on port 3000
// of the user's machine.
constexpr bool grants_development_origins(std::string_view service_domain) {
  return service_domain == "localhost" || service_domain == "127.0.0.1" ||
         service_domain == "[::1]";
}

// Local content first, then the remote URL patterns: two for a release
// build, four where the development origins are granted.
inline constexpr size_t kReleaseContextCount = 3;
inline constexpr size_t kDevelopmentContextCount = 5;
constexpr size_t context_count(std::string_view service_domain) {
  return grants_development_origins(service_domain) ? kDevelopmentContextCount
                                                    : kReleaseContextCount;
}

// The constructor strings of the remote contexts, in order: the service
// domain, any subdomain of it (both https, any port they may carry left out),
// then, where granted, the development origins on port 3000 by name and by
// loopback address. Pattern syntax characters of the domain (an IPv6
// address's colons) are escaped.
std::vector<std::string> remote_pattern_texts(std::string_view service_domain);

// The grant table: 139 keys; 147 runs of context_count() entries (441 in a
// release build, 735 with the development origins). Patterns and globs are
// compiled here, once; a failure stops start-up (status 101).
GrantTable default_capability_grants(std::string_view service_domain);

// The whole authority: catalogues, grants, the empty denied table and
// command scopes, the opener's global scope, and the program-command flag
// clear.
CommandAuthority build_command_authority(std::string_view service_domain);

}  // namespace mirel
