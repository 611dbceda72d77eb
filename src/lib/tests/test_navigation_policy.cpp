/*
 * Tests the navigation policy that decides, for each address the main window is about to load,
 * whether the load goes ahead, is handed to another program, or is replaced by a redirect to a
 * login page. Small helpers are checked first: the locale-segment shape test, leading-locale
 * stripping, the allowed-route list, login-address derivation, reading the open-external target
 * and service-host matching. A parameterized table then drives `decide_navigation` with a fixed
 * origin and domain. Each redirect it produces is fed back into the policy. The last tests check
 * the wrapper that uses this build's origin and the C-style plug point the web process calls,
 * which must agree with that wrapper.
 */
#include "src/lib/navigation_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/extension/navigation_policy.h"
#include "src/lib/shell_constants.h"

namespace mirel {
namespace {

using kestrel::url::Url;

// Reports a parse failure as a test failure but still returns an empty `Url`, so the loop that
// called it goes on with its other cases.
Url parsed(std::string_view text) {
  auto url = kestrel::url::parse(text);
  EXPECT_TRUE(url.ok()) << text;
  return url.ok() ? *url : Url{};
}

// In these cases a segment counts as a locale when it has 2 to 6 characters, all letters or
// hyphens. One character, seven or more, a digit or an underscore makes it fail. The test uses no
// list of real locales, so "api" and "login" also pass.
TEST(LocaleSegment, JudgesByShapeAlone) {
  for (std::string_view yes : {"en", "EN", "pt-BR", "api", "login", "abcdef", "--"}) {
    EXPECT_TRUE(is_locale_segment(yes)) << yes;
  }
  for (std::string_view no : {"", "x", "es-419", "zh-Hans", "en_US", "settings", "e1"}) {
    EXPECT_FALSE(is_locale_segment(no)) << no;
  }
}

// Empty segments collapse, so "///" and "//en/login" behave like "/" and "/en/login". Only the
// first segment is removed, and the result always begins with "/". Because "login" and "api" are
// shaped like locales, "/login" becomes "/" and "/api/auth/desktop/complete" loses its "api".
TEST(StripLocalePrefix, RemovesOnlyALeadingLocaleSegment) {
  struct Case {
    std::string_view path, stripped;
  };
  for (const Case& c : {
           Case{"", "/"},
           {"/", "/"},
           {"///", "/"},
           {"/en", "/"},
           {"/en/", "/"},
           {"/en/login", "/login"},
           {"//en/login", "/login"},
           {"/EN/login", "/login"},
           {"/pt-BR/inbox", "/inbox"},
           {"/en/en/login", "/en/login"},
           {"/es-419/inbox", "/es-419/inbox"},
           {"/zh-Hans/inbox", "/zh-Hans/inbox"},
           {"/x/login", "/x/login"},
           {"/settings", "/settings"},
           {"//settings/a", "/settings/a"},
           {"/login", "/"},
           {"/api/auth/desktop/complete", "/auth/desktop/complete"},
       }) {
    EXPECT_EQ(strip_locale_prefix(c.path), c.stripped) << c.path;
  }
}

// After stripping, matching is exact and case-sensitive: "/en/Login" fails, "/en/login/" fails,
// and "invite" is only accepted with its trailing slash. "/login" fails because stripping leaves
// "/". "/api/auth/desktop/complete" is still accepted even though stripping turns it into
// "/auth/desktop/complete".
TEST(IsAppRoute, AcceptsTheAllowedListAfterStripping) {
  struct Case {
    std::string_view path;
    bool allowed;
  };
  for (const Case& c : {
           Case{"/en/login", true},
           {"/EN/login", true},
           {"/en/register", true},
           {"/de/account/thread/42", true},
           {"/api/auth/desktop/complete", true},
           {"/en/api/x", true},
           {"/en/invite/", true},
           {"/en/onboarding/step-1", true},
           {"/en/__desktop__/open-external", true},
           {"/", false},
           {"/fr", false},
           {"/fr/settings", false},
           {"/en/login/", false},
           {"/en/register/x", false},
           {"/en/invite", false},
           {"/en/Login", false},
           {"/en/account", false},
           {"/login", false},
       }) {
    EXPECT_EQ(is_app_route(c.path), c.allowed) << c.path;
  }
}

// The first segment is kept with its original case when it is shaped like a locale; otherwise "en"
// is used. So "/EN/settings" gives ".../EN/login" and "/es-419/inbox" gives ".../en/login".
// "/login" gives ".../login/login" because "login" itself passes the shape test.
TEST(LoginUrlForPath, TakesTheLocaleWithItsCaseOrEnglish) {
  constexpr std::string_view origin = "https://mirelhub.com";
  struct Case {
    std::string_view path, login;
  };
  for (const Case& c : {
           Case{"", "https://mirelhub.com/en/login"},
           {"/", "https://mirelhub.com/en/login"},
           {"/fr", "https://mirelhub.com/fr/login"},
           {"/fr/settings", "https://mirelhub.com/fr/login"},
           {"/EN/settings", "https://mirelhub.com/EN/login"},
           {"//de/x", "https://mirelhub.com/de/login"},
           {"/es-419/inbox", "https://mirelhub.com/en/login"},
           {"/settings", "https://mirelhub.com/en/login"},
           {"/login", "https://mirelhub.com/login/login"},
       }) {
    EXPECT_EQ(login_url_for_path(origin, c.path), c.login) << c.path;
  }
}

// The path must be exactly "/__desktop__/open-external", optionally after one locale segment and
// with empty segments collapsed. The first "url" pair wins, and its key is case-sensitive. The
// value is form-decoded: "+" becomes a space and "%E2%82%AC" becomes the three UTF-8 bytes. A pair
// with no value or an empty value gives an empty string. A fragment, a trailing slash or a second
// locale segment gives no target.
TEST(OpenExternalTarget, ReadsTheFirstUrlPairOfTheOpenExternalPath) {
  struct Case {
    std::string_view url;
    std::optional<std::string> target;
  };
  const std::string base = "https://mirelhub.com";
  for (const Case& c : {
           Case{"/__desktop__/open-external?url=https%3A%2F%2Fexample.org%2Fa",
                "https://example.org/a"},
           {"/en/__desktop__/open-external?url=x", "x"},
           {"//en/__desktop__/open-external?url=x", "x"},
           {"/__desktop__/open-external?a=1&url=first&url=second", "first"},
           {"/__desktop__/open-external?&&url=x", "x"},
           {"/__desktop__/open-external?url", ""},
           {"/__desktop__/open-external?url=", ""},
           {"/__desktop__/open-external?url=a+b", "a b"},
           {"/__desktop__/open-external?url=%E2%82%AC", "\xE2\x82\xAC"},
           {"/__desktop__/open-external?URL=x", std::nullopt},
           {"/__desktop__/open-external", std::nullopt},
           {"/__desktop__/open-external#url=x", std::nullopt},
           {"/__desktop__/open-external/?url=x", std::nullopt},
           {"/__desktop__/open-externalx?url=x", std::nullopt},
           {"/en/de/__desktop__/open-external?url=x", std::nullopt},
           {"/en/login?url=x", std::nullopt},
       }) {
    EXPECT_EQ(open_external_target(parsed(base + std::string(c.url))), c.target) << c.url;
  }
}

// Matching happens on a label boundary: the host equals the domain or ends in "." plus the domain.
// "evilmirelhub.com" lacks the dot, and "mirelhub.com.evil.org" only contains the domain.
TEST(ServiceHost, IsTheDomainOrASubdomain) {
  EXPECT_TRUE(is_service_host("mirelhub.com", "mirelhub.com"));
  EXPECT_TRUE(is_service_host("mail.mirelhub.com", "mirelhub.com"));
  EXPECT_TRUE(is_service_host("a.b.mirelhub.com", "mirelhub.com"));
  EXPECT_FALSE(is_service_host("evilmirelhub.com", "mirelhub.com"));
  EXPECT_FALSE(is_service_host(".mirelhub.co", "mirelhub.com"));
  EXPECT_FALSE(is_service_host("mirelhub.com.evil.org", "mirelhub.com"));
  EXPECT_FALSE(is_service_host("", "mirelhub.com"));
}

// `hand_out` and `redirect` are empty when the policy is expected to produce no such address. For
// a blocked foreign scheme, `goes_ahead` is false and both are empty.
struct DecisionCase {
  std::string_view url;
  bool goes_ahead;
  std::optional<std::string> hand_out;
  std::optional<std::string> redirect;
};

// Lets gtest name a failing parameter by its address instead of dumping the struct's bytes.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.url; }

class DecideNavigation : public testing::TestWithParam<DecisionCase> {
 protected:
  // Every table case is judged against the same origin and domain, so its expectations are written
  // out in full.
  static NavigationDecision decide(std::string_view url) {
    return decide_navigation(parsed(url), "https://mirelhub.com", "mirelhub.com");
  }
};

// A redirect is itself offered to the policy as a new navigation; it must go
// ahead, or the window would bounce between login pages.
TEST_P(DecideNavigation, GivesTheExpectedOutcome) {
  const DecisionCase& c = GetParam();
  const NavigationDecision d = decide(c.url);
  EXPECT_EQ(d.goes_ahead, c.goes_ahead);
  EXPECT_EQ(d.hand_out, c.hand_out);
  EXPECT_EQ(d.redirect, c.redirect);
  if (d.redirect) {
    const NavigationDecision again = decide(*d.redirect);
    EXPECT_TRUE(again.goes_ahead);
    EXPECT_FALSE(again.redirect);
    EXPECT_FALSE(again.hand_out);
  }
}

// Prefix of an open-external address whose `url` value is empty; used as a case in its own right.
constexpr std::string_view kOpenExternal = "https://mirelhub.com/en/__desktop__/open-external?url=";
// The English login page, which is the redirect for any disallowed path without a locale-shaped
// first segment.
const std::string kEnLogin = "https://mirelhub.com/en/login";

INSTANTIATE_TEST_SUITE_P(
    Policy, DecideNavigation,
    testing::Values(
        // Allowed service routes.
        DecisionCase{"https://mirelhub.com/en/login", true, {}, {}},
        DecisionCase{"https://mirelhub.com/EN/login", true, {}, {}},
        DecisionCase{"https://mirelhub.com/de/account/thread/42", true, {}, {}},
        DecisionCase{"https://mirelhub.com/api/auth/desktop/complete?code=a%20b", true, {}, {}},
        DecisionCase{"https://mirelhub.com/en/invite/", true, {}, {}},
        DecisionCase{"https://mail.mirelhub.com/en/login", true, {}, {}},
        DecisionCase{"http://mirelhub.com/en/login", true, {}, {}},
        DecisionCase{"https://MIRELHUB.com/en/login", true, {}, {}},
        DecisionCase{"https://mirelhub.com:8443/en/login", true, {}, {}},
        DecisionCase{"https://user:pw@mirelhub.com/en/login", true, {}, {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external", true, {}, {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external/?url=https%3A%2F%2Fa.org",
                     true,
                     {},
                     {}},
        // Other service routes go to the login page of their locale.
        DecisionCase{"https://mirelhub.com/", false, {}, kEnLogin},
        DecisionCase{"https://mirelhub.com/fr", false, {}, "https://mirelhub.com/fr/login"},
        DecisionCase{
            "https://mirelhub.com/fr/settings", false, {}, "https://mirelhub.com/fr/login"},
        DecisionCase{
            "https://mirelhub.com/EN/settings", false, {}, "https://mirelhub.com/EN/login"},
        DecisionCase{"https://mirelhub.com/es-419/inbox", false, {}, kEnLogin},
        DecisionCase{"https://mirelhub.com/en/login/", false, {}, kEnLogin},
        DecisionCase{"https://mirelhub.com/en/invite", false, {}, kEnLogin},
        DecisionCase{"https://mirelhub.com/login", false, {}, "https://mirelhub.com/login/login"},
        DecisionCase{"http://mirelhub.com/fr/x", false, {}, "https://mirelhub.com/fr/login"},
        DecisionCase{"https://a.b.mirelhub.com/x/y", false, {}, kEnLogin},
        // Foreign addresses: web, mail and telephone links are handed out.
        DecisionCase{"https://example.org/page?q=1#f", false, "https://example.org/page?q=1#f", {}},
        DecisionCase{"http://example.org", false, "http://example.org/", {}},
        DecisionCase{
            "https://evilmirelhub.com/en/login", false, "https://evilmirelhub.com/en/login", {}},
        DecisionCase{"https://mirelhub.com.evil.org/", false, "https://mirelhub.com.evil.org/", {}},
        DecisionCase{"mailto:someone@example.org", false, "mailto:someone@example.org", {}},
        DecisionCase{"tel:+4930123", false, "tel:+4930123", {}},
        DecisionCase{"ftp://example.org/f", false, {}, {}},
        DecisionCase{"file:///etc/passwd", false, {}, {}},
        DecisionCase{"about:blank", false, {}, {}},
        DecisionCase{"data:text/html,hi", false, {}, {}},
        DecisionCase{"javascript:alert(1)", false, {}, {}},
        // The open-external path.
        DecisionCase{std::string_view("https://mirelhub.com/en/__desktop__/open-external?url="
                                      "https%3A%2F%2Fexample.org%2F"),
                     false,
                     "https://example.org/",
                     {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=mailto%3Aa%40b.c",
                     false,
                     "mailto:a@b.c",
                     {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=HTTPS%3A%2F%2Fexample.org",
                     false,
                     "HTTPS://example.org",
                     {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?a=1&url=https%3A%2F%2Ffirst."
                     "example&url=https%3A%2F%2Fsecond.example",
                     false,
                     "https://first.example",
                     {}},
        DecisionCase{kOpenExternal, false, {}, {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url", false, {}, {}},
        DecisionCase{
            "https://mirelhub.com/__desktop__/open-external?url=%2Fetc%2Fpasswd", false, {}, {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=file%3A%2F%2F%2Fetc",
                     false,
                     {},
                     {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=javascript%3Aalert(1)",
                     false,
                     {},
                     {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=a+b", false, {}, {}},
        // A decoded text the parser would read other than it stands.
        DecisionCase{
            "https://mirelhub.com/__desktop__/open-external?url=https%3A%2F%2Fexa%0Ample.org",
            false,
            {},
            {}},
        DecisionCase{
            "https://mirelhub.com/__desktop__/open-external?url=https%3A%2F%2Fa.org%2F%00x",
            false,
            {},
            {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=+https%3A%2F%2Fa.org",
                     false,
                     {},
                     {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=https%3A%2F%2Fa.org%7F",
                     false,
                     {},
                     {}},
        DecisionCase{"https://mirelhub.com/__desktop__/open-external?url=https%3A%2F%2Fa.org%2Fx+y",
                     false,
                     "https://a.org/x y",
                     {}}));

// `navigation_goes_ahead` applies the same policy with the build's `shell::kServiceOrigin`. Only
// `goes_ahead` is visible through it, so a redirected or handed-out address reads as false.
TEST(NavigationGoesAhead, UsesThisBuildsServiceOrigin) {
  EXPECT_TRUE(navigation_goes_ahead(parsed(std::string(shell::kServiceOrigin) + "/en/login")));
  EXPECT_FALSE(navigation_goes_ahead(parsed(std::string(shell::kServiceOrigin) + "/fr/settings")));
  EXPECT_FALSE(navigation_goes_ahead(parsed("https://example.org/en/login")));
}

// The web process asks the same policy through the framework's plug point.
TEST(NavigationPlugPoint, AnswersLikeThePolicyAndLetsUnparsableTextThrough) {
  // The cases cover an allowed route, a redirect, a web hand-out, a mail hand-out and an
  // open-external hand-out. The plug point must agree with the wrapper on every one of them.
  const std::string origin(shell::kServiceOrigin);
  for (const std::string& url : {origin + "/en/login", origin + "/fr/settings",
                                 std::string("https://example.org/"), std::string("mailto:a@b.c"),
                                 origin + "/__desktop__/open-external?url=https%3A%2F%2Fa.org"}) {
    // The plug point takes a pointer and a length rather than a string, so the address needs no
    // terminating NUL.
    EXPECT_EQ(kestrel_navigation_goes_ahead(url.data(), url.size()),
              navigation_goes_ahead(parsed(url)))
        << url;
  }
  // Text that does not parse as an address returns true here; the policy is never consulted for
  // it.
  constexpr std::string_view unparsable = "http://[not a host/";
  EXPECT_TRUE(kestrel_navigation_goes_ahead(unparsable.data(), unparsable.size()));
}

}  // namespace
}  // namespace mirel
