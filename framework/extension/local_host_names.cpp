/*
 * Finds requests aimed at the reserved local host names: a cheap case-insensitive check for an
 * http prefix drops most URLs before the full parse, whose scheme and host are then compared with
 * each name.
 */
#include "framework/extension/local_host_names.h"

#include <algorithm>
#include <cctype>

#include "framework/url/url.h"

namespace kestrel::extension {

bool targets_local_host_name(std::string_view uri, std::span<const std::string> names) {
  if (names.empty()) return false;
  // Most requests are of other schemes' or hosts': only an http(s) URL is
  // parsed.
  constexpr std::string_view kHttp = "http";
  if (uri.size() < kHttp.size() ||
      !std::ranges::equal(uri.substr(0, kHttp.size()), kHttp, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      })) {
    return false;
  }
  auto parsed = url::parse(uri);
  if (!parsed) return false;
  const std::string_view scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view host = parsed->hostname();
  // The port plays no part; only the host is compared, byte for byte.
  return std::ranges::any_of(names, [&](const std::string& name) { return host == name; });
}

}  // namespace kestrel::extension
