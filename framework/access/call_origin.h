// Where a page-to-native call comes from: the local content, or a remote page.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/url/url.h"

namespace kestrel {

struct CallOrigin {
  bool local = false;
  std::optional<url::Url> url;  // the page URL of a remote call

  static CallOrigin make_local() { return {true, std::nullopt}; }
  static CallOrigin make_remote(url::Url page) { return {false, std::move(page)}; }
  // A remote document of no origin any grant can list (an opaque one).
  static CallOrigin make_unlisted() { return {false, std::nullopt}; }

  friend bool operator==(const CallOrigin&, const CallOrigin&) = default;
};

// Classifies the URL of the calling frame. Local when: the scheme is http or
// https and the host is the framework's local content host name (any port);
// or scheme, host and port equal those of `content_url`; or the host is one of
// `custom_schemes` followed by ".localhost". Otherwise remote, with the URL.
CallOrigin classify_call_origin(const url::Url& page_url, std::string_view local_content_host,
                                const url::Url& content_url,
                                std::span<const std::string> custom_schemes);

}  // namespace kestrel
