// Private: the host parser of the URL Standard (domains through IDNA, IPv4,
// IPv6 and opaque hosts) and the host serialisers.
#pragma once

#include <string>
#include <string_view>

#include "framework/base/result.h"
#include "framework/url/url.h"

namespace kestrel::url::detail {

struct ParsedHost {
  HostKind kind = HostKind::none;
  std::string text;  // the serialised host ("[::1]" for IPv6)
};

// Parses `input` (not empty unless opaque); `is_opaque` for non-special URLs.
Result<ParsedHost> parse_host(std::string_view input, bool is_opaque);

// The "domain to ASCII" algorithm with beStrict false (UTS #46 through ICU).
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace kestrel::url::detail
