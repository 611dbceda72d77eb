/*
 * Decides whether a calling page counts as local content by trying three tests in turn and
 * returning a local origin at the first that passes. A page that fails all three becomes a remote
 * origin carrying its full page URL.
 */
#include "framework/access/call_origin.h"

#include <algorithm>

namespace kestrel {

CallOrigin classify_call_origin(const url::Url& page_url, std::string_view local_content_host,
                                const url::Url& content_url,
                                std::span<const std::string> custom_schemes) {
  const std::string_view scheme = page_url.scheme();
  const std::string_view host = page_url.hostname();

  const bool web_scheme = scheme == "http" || scheme == "https";
  // The host must match exactly, but the port is not compared. Other schemes such as ws never take
  // this path.
  if (web_scheme && page_url.has_host() && host == local_content_host) {
    return CallOrigin::make_local();
  }
  // port() is empty for the scheme's default port, so equal schemes make the
  // texts comparable.
  if (scheme == content_url.scheme() && page_url.has_host() == content_url.has_host() &&
      host == content_url.hostname() && page_url.port() == content_url.port()) {
    return CallOrigin::make_local();
  }
  constexpr std::string_view kSuffix = ".localhost";
  // At least one character must come before the suffix. For "asset.localhost" the name is "asset",
  // and it must equal a registered custom scheme exactly.
  if (host.size() > kSuffix.size() && host.ends_with(kSuffix)) {
    const std::string_view name = host.substr(0, host.size() - kSuffix.size());
    if (std::find(custom_schemes.begin(), custom_schemes.end(), name) != custom_schemes.end()) {
      return CallOrigin::make_local();
    }
  }
  return CallOrigin::make_remote(page_url);
}

}  // namespace kestrel
