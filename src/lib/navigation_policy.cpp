/*
 * Decides main-frame navigations against the service. A URL on another host is never loaded and is
 * handed out only when its scheme passes the external-link check. On the service host, the
 * open-external route hands out its decoded "url" value if the external-link rule allows it,
 * allowed app routes go ahead, and every other path is cancelled with a redirect to the login page
 * of its locale. Route checks run on the path after leading slashes and one locale segment are
 * stripped. The functions work only on their arguments and this build's constants.
 */
#include "src/lib/navigation_policy.h"

#include <array>

#include "framework/url/form_urlencoded.h"
#include "src/commands/external_link_rule.h"
#include "src/lib/shell_constants.h"

namespace mirel {
namespace {

// Compared after strip_locale_prefix, so "/fr/__desktop__/open-external" matches as well.
constexpr std::string_view kOpenExternalPath = "/__desktop__/open-external";
constexpr std::string_view kOpenExternalKey = "url";

// Exact matches only; deeper paths must match one of the prefixes below.
constexpr std::array<std::string_view, 2> kWholeRoutes = {"/login", "/register"};
constexpr std::array<std::string_view, 6> kRoutePrefixes = {
    "/api/", "/auth/", "/invite/", "/account/", "/onboarding/", "/__desktop__/",
};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "//a/b" gives "a/b"; a path of slashes only, or an empty one, gives an empty view.
std::string_view without_leading_slashes(std::string_view path) {
  const auto first = path.find_first_not_of('/');
  return first == std::string_view::npos ? std::string_view{} : path.substr(first);
}

}  // namespace

bool is_locale_segment(std::string_view segment) {
  // Checks only length and characters, not a list of real locales, so any 2 to 6 letter word
  // passes.
  if (segment.size() < 2 || segment.size() > 6) return false;
  for (char c : segment) {
    if (!is_ascii_letter(c) && c != '-') return false;
  }
  return true;
}

std::string strip_locale_prefix(std::string_view path) {
  const std::string_view rest = without_leading_slashes(path);
  // An empty or all-slash path maps to the root.
  if (rest.empty()) return "/";
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) {
    // A lone segment that looks like a locale, such as "/en", becomes "/".
    return is_locale_segment(rest) ? "/" : "/" + std::string(rest);
  }
  // Only the first segment is tested: "/en/account/x" gives "/account/x", and "/en/fr/x" gives
  // "/fr/x".
  if (is_locale_segment(rest.substr(0, slash))) return "/" + std::string(rest.substr(slash + 1));
  // Leading slashes still collapse to one: "//thread/1" gives "/thread/1".
  return "/" + std::string(rest);
}

bool is_app_route(std::string_view path) {
  const std::string stripped = strip_locale_prefix(path);
  for (std::string_view route : kWholeRoutes) {
    if (stripped == route) return true;
  }
  for (std::string_view prefix : kRoutePrefixes) {
    if (std::string_view(stripped).starts_with(prefix)) return true;
  }
  return false;
}

std::string login_url_for_path(std::string_view origin, std::string_view path) {
  const std::string_view rest = without_leading_slashes(path);
  // With no slash, find returns npos and substr takes the whole rest; "/de/x" gives
  // "<origin>/de/login", "/123/x" gives "<origin>/en/login".
  const std::string_view first = rest.substr(0, rest.find('/'));
  const std::string_view locale = is_locale_segment(first) ? first : std::string_view("en");
  std::string out;
  // 7 is the "/" before the locale plus the 6 bytes of "/login".
  out.reserve(origin.size() + locale.size() + 7);
  out.append(origin).append("/").append(locale).append("/login");
  return out;
}

std::optional<std::string> open_external_target(const kestrel::url::Url& url) {
  // A missing query is read as empty and gives nullopt; the first "url" pair wins and later ones
  // are ignored.
  if (strip_locale_prefix(url.pathname()) != kOpenExternalPath) return std::nullopt;
  for (auto& [name, value] : kestrel::url::parse_form_urlencoded(url.query().value_or(""))) {
    if (name == kOpenExternalKey) return std::move(value);
  }
  return std::nullopt;
}

bool is_service_host(std::string_view host, std::string_view service_domain) {
  // An empty domain matches nothing; otherwise an empty suffix would satisfy ends_with for any
  // host.
  if (host.empty() || service_domain.empty()) return false;
  if (host == service_domain) return true;
  // For domain "example.org", "mail.example.org" passes: it is longer, ends with the domain and
  // has "." just before it. "badexample.org" fails the dot test. The comparison is byte for byte
  // and case-sensitive.
  return host.size() > service_domain.size() && host.ends_with(service_domain) &&
         host[host.size() - service_domain.size() - 1] == '.';
}

NavigationDecision decide_navigation(const kestrel::url::Url& url, std::string_view service_origin,
                                     std::string_view service_domain) {
  NavigationDecision decision;
  // A URL without a host, or on a foreign host, never goes ahead; goes_ahead stays false whether
  // or not it is handed out.
  if (!url.has_host() || !is_service_host(url.hostname(), service_domain)) {
    if (is_external_link_scheme(url.scheme())) decision.hand_out = std::string(url.href());
    return decision;
  }
  // Must come before the route check: "/__desktop__/" is also a route prefix, so without this
  // order the open-external path would load in the window.
  if (auto target = open_external_target(url)) {
    // The decoded text is handed out as it stands, so it must pass the
    // command's rule as it stands.
    if (is_allowed_external_url(*target)) decision.hand_out = *target;
    return decision;
  }
  if (is_app_route(url.pathname())) {
    decision.goes_ahead = true;
    return decision;
  }
  // Neither an app route nor open-external: cancelled, and the window is sent to the login page.
  decision.redirect = login_url_for_path(service_origin, url.pathname());
  return decision;
}

// Uses this build's service constants; this is the part policy_export hands to the web process.
bool navigation_goes_ahead(const kestrel::url::Url& url) {
  return decide_navigation(url, shell::kServiceOrigin, shell::kServiceDomain).goes_ahead;
}

}  // namespace mirel
