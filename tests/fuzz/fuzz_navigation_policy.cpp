// The navigation policy of the main window on arbitrary paths and URLs.
//
// Input: the whole text is tried as a path and as a URL (alone and against
// the service origin). Properties: stripped paths begin with "/"; login URLs
// are "<origin>/<locale>/login" and parse; a decision does one thing only; a
// redirect stays on the service and a hand-out is an external link.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/url/url.h"
#include "src/lib/navigation_policy.h"
#include "src/lib/shell_constants.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using mirel::fuzz::require;
namespace shell = mirel::shell;

void check_path(std::string_view path) {
  std::string stripped = mirel::strip_locale_prefix(path);
  require(stripped.starts_with("/"), "stripped path does not begin with /", path, stripped);
  (void)mirel::is_app_route(path);

  std::string login = mirel::login_url_for_path(shell::kServiceOrigin, path);
  require(login.starts_with(std::string(shell::kServiceOrigin) + "/") && login.ends_with("/login"),
          "login URL has the wrong shape", path, login);
  auto parsed = kestrel::url::parse(login);
  require(parsed.ok(), "login URL does not parse", path, login);
  require(parsed->hostname() == shell::kServiceDomain, "login URL leaves the service", path, login);
}

void check_url(const kestrel::url::Url& url) {
  (void)mirel::open_external_target(url);
  mirel::NavigationDecision d =
      mirel::decide_navigation(url, shell::kServiceOrigin, shell::kServiceDomain);
  int outcomes = int(d.goes_ahead) + int(d.hand_out.has_value()) + int(d.redirect.has_value());
  require(outcomes <= 1, "decision does more than one thing", url.href());
  require(mirel::navigation_goes_ahead(url) == d.goes_ahead, "goes-ahead part disagrees",
          url.href());
  if (d.redirect) {
    auto target = kestrel::url::parse(*d.redirect);
    require(target.ok() && target->hostname() == shell::kServiceDomain,
            "redirect leaves the service", url.href(), *d.redirect);
    require(mirel::navigation_goes_ahead(*target), "redirect target does not go ahead", url.href(),
            *d.redirect);
  }
  if (d.hand_out) {
    auto target = kestrel::url::parse(*d.hand_out);
    require(target.ok() && mirel::is_external_link_scheme(target->scheme()),
            "hand-out is not an external link", url.href(), *d.hand_out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = mirel::fuzz::as_text(data, size);
  check_path(text);
  if (auto url = kestrel::url::parse(text)) {
    check_url(*url);
    check_path(url->pathname());
  }
  if (auto url = kestrel::url::parse(text, shell::kServiceOrigin)) check_url(*url);
  return 0;
}
