// Capability "default": the grants for window "main" from the local content,
// the service origin and its subdomains, and the local development origins.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "context/command_authority.h"

namespace mirel {

// Local content first, then the four remote URL patterns.
inline constexpr size_t kContextCount = 5;
inline constexpr std::string_view kMainWindowGlob = "main";

// The constructor strings of the remote contexts, in order: the service
// domain, any subdomain of it (both https, any port they may carry left out),
// then the development origins on port 3000 by name and by loopback address.
// Pattern syntax characters of the domain (an IPv6 address's colons) are
// escaped.
std::array<std::string, kContextCount - 1> remote_pattern_texts(std::string_view service_domain);

// The grant table: 139 keys, 735 entries. Patterns and globs are compiled
// here, once; a failure stops start-up (status 101).
GrantTable default_capability_grants(std::string_view service_domain);

// The whole authority: catalogues, grants, the empty denied table and
// command scopes, the opener's global scope, and the program-command flag
// clear.
CommandAuthority build_command_authority(std::string_view service_domain);

}  // namespace mirel
