// The navigation policy of the main window: which main-frame navigations go
// ahead, which are sent to the login page and which are handed to the
// system's default handler. Everything here is pure, so the web process can
// link it and decide before a request leaves (see policy_export.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/url/url.h"
#include "src/commands/external_link_rule.h"

namespace mirel {

// A path segment of 2 to 6 bytes, each an ASCII letter or "-".
bool is_locale_segment(std::string_view segment);

// Removes the leading slashes and a leading locale segment; the result always
// begins with "/".
std::string strip_locale_prefix(std::string_view path);

// True when the path, after strip_locale_prefix, is on the allowed route list.
bool is_app_route(std::string_view path);

// "<origin>/<locale>/login", the locale taken from the path's first segment
// when it is one (case kept), else "en".
std::string login_url_for_path(std::string_view origin, std::string_view path);

// The decoded "url" query value when the URL's path is the open-external
// path (with or without a locale segment before it); nullopt otherwise.
std::optional<std::string> open_external_target(const kestrel::url::Url& url);

// Host equal to the service domain or one of its subdomains.
bool is_service_host(std::string_view host, std::string_view service_domain);

// What the policy makes of one main-frame navigation.
struct NavigationDecision {
  bool goes_ahead = false;
  std::optional<std::string> hand_out;  // URL text for the system's default handler
  std::optional<std::string> redirect;  // login URL text to load instead
};

NavigationDecision decide_navigation(const kestrel::url::Url& url, std::string_view service_origin,
                                     std::string_view service_domain);

// The decision's "goes ahead?" part for this build's service.
bool navigation_goes_ahead(const kestrel::url::Url& url);

}  // namespace mirel
