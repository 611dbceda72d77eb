// URL Pattern behaviour beyond the conformance data: the grant-pattern
// defaults, very long URLs, the regular-expression translation and errors.
#include <gtest/gtest.h>

#include <string>

#include "framework/url/url_pattern.h"
#include "framework/url/url_pattern_regexp.h"

namespace kestrel::url {
namespace {

struct GrantCase {
  const char* pattern;
  const char* url;
  bool matches;
};

class GrantPatternTest : public ::testing::TestWithParam<GrantCase> {};

TEST_P(GrantPatternTest, MatchesPageUrl) {
  const GrantCase& c = GetParam();
  auto pattern = compile_grant_pattern(c.pattern);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  auto url = parse(c.url);
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(pattern->test(*url), c.matches) << c.pattern << " vs " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Grants, GrantPatternTest,
    ::testing::Values(
        GrantCase{"https://mirelhub.com/**", "https://mirelhub.com/", true},
        GrantCase{"https://mirelhub.com/**", "https://mirelhub.com", true},
        GrantCase{"https://mirelhub.com/**", "https://mirelhub.com/en/login", true},
        GrantCase{"https://mirelhub.com/**", "https://mirelhub.com/inbox?q=a&b=c#msg-4", true},
        GrantCase{"https://mirelhub.com/**", "https://mirelhub.com/?#", true},
        GrantCase{"https://mirelhub.com/**", "https://MIRELHUB.com:443/x", true},
        GrantCase{"https://mirelhub.com/**", "http://mirelhub.com/", false},
        GrantCase{"https://mirelhub.com/**", "https://mirelhub.com:8443/", false},
        GrantCase{"https://mirelhub.com/**", "https://evil.com/", false},
        GrantCase{"https://mirelhub.com/**", "https://mirelhub.com.evil.com/", false},
        // No user name or password in the pattern means any.
        GrantCase{"https://mirelhub.com/**", "https://user:pw@mirelhub.com/", true},
        GrantCase{"https://*.mirelhub.com/**", "https://mail.mirelhub.com/a?b#c", true},
        GrantCase{"https://*.mirelhub.com/**", "https://a.b.mirelhub.com/", true},
        GrantCase{"https://*.mirelhub.com/**", "https://mirelhub.com/", false},
        GrantCase{"https://*.mirelhub.com/**", "https://evilmirelhub.com/", false},
        GrantCase{"http://localhost:3000/**", "http://localhost:3000/index.html?x#y", true},
        GrantCase{"http://localhost:3000/**", "http://localhost:3001/", false},
        GrantCase{"http://localhost:3000/**", "http://localhost/", false},
        GrantCase{"http://localhost:3000/**", "https://localhost:3000/", false},
        GrantCase{"http://127.0.0.1:3000/**", "http://127.0.0.1:3000/app", true},
        GrantCase{"http://127.0.0.1:3000/**", "http://127.0.0.2:3000/app", false}));

TEST(GrantPattern, AppliesDefaultsToMissingComponents) {
  struct Case {
    const char* text;
    const char* pathname;
    const char* search;
    const char* hash;
  } cases[] = {
      {"https://mirelhub.com", "*", "*", "*"},
      {"https://mirelhub.com/", "*", "*", "*"},
      {"https://mirelhub.com/**", "/**", "*", "*"},
      {"https://mirelhub.com/a?#", "/a", "*", "*"},
      {"https://mirelhub.com/a?x=1#top", "/a", "x=1", "top"},
  };
  for (const Case& c : cases) {
    auto p = compile_grant_pattern(c.text);
    ASSERT_TRUE(p.ok()) << c.text << ": " << p.error();
    EXPECT_EQ(p->pathname(), c.pathname) << c.text;
    EXPECT_EQ(p->search(), c.search) << c.text;
    EXPECT_EQ(p->hash(), c.hash) << c.text;
  }
  auto exact = compile_grant_pattern("https://mirelhub.com/a?x=1#top");
  ASSERT_TRUE(exact.ok());
  EXPECT_TRUE(exact->test("https://mirelhub.com/a?x=1#top"));
  EXPECT_FALSE(exact->test("https://mirelhub.com/a?x=2#top"));
}

TEST(GrantPattern, RejectsTextWithoutProtocolOrWithBadSyntax) {
  EXPECT_FALSE(compile_grant_pattern("/just/a/path").ok());
  EXPECT_FALSE(compile_grant_pattern("https://mirelhub.com/(unclosed").ok());
  EXPECT_FALSE(compile_grant_pattern("https://bad host/**").ok());
}

TEST(GrantPattern, ConstructorStringComponents) {
  auto init = UrlPattern::parse_constructor_string("http://localhost:3000/**");
  ASSERT_TRUE(init.ok());
  EXPECT_EQ(init->protocol, "http");
  EXPECT_EQ(init->hostname, "localhost");
  EXPECT_EQ(init->port, "3000");
  EXPECT_EQ(init->pathname, "/**");
  EXPECT_FALSE(init->search.has_value());
  EXPECT_FALSE(init->hash.has_value());
}

TEST(UrlPatternLongInput, TenMegabytePathMatchesWithoutCrashing) {
  const std::string path(10 * 1024 * 1024, 'a');
  std::string segmented;
  segmented.reserve(path.size());
  for (size_t i = 0; i < path.size() / 2; ++i) segmented += "a/";
  for (const std::string& tail : {path, segmented}) {
    const std::string text = "https://mirelhub.com/" + tail + "?q=1#f";
    auto url = parse(text);
    ASSERT_TRUE(url.ok()) << url.error();
    auto any_path = compile_grant_pattern("https://mirelhub.com/**");
    ASSERT_TRUE(any_path.ok());
    EXPECT_TRUE(any_path->test(*url));
    auto other_host = compile_grant_pattern("https://*.mirelhub.com/**");
    ASSERT_TRUE(other_host.ok());
    EXPECT_FALSE(other_host->test(*url));
    auto fixed_prefix = UrlPattern::compile("https://mirelhub.com/api/*");
    ASSERT_TRUE(fixed_prefix.ok());
    EXPECT_FALSE(fixed_prefix->test(*url));
    auto segments = UrlPattern::compile("https://mirelhub.com/:first/*");
    ASSERT_TRUE(segments.ok());
    EXPECT_EQ(segments->test(*url), tail == segmented);
  }
}

TEST(UrlPatternExec, ReportsNamedAndNumberedGroups) {
  auto p = UrlPattern::compile("https://:sub.mirelhub.com/mail/:folder/*");
  ASSERT_TRUE(p.ok()) << p.error();
  auto r = p->exec("https://eu.mirelhub.com/mail/inbox/42/raw");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->hostname.groups.size(), 1u);
  EXPECT_EQ(r->hostname.groups[0].first, "sub");
  EXPECT_EQ(r->hostname.groups[0].second, "eu");
  ASSERT_EQ(r->pathname.groups.size(), 2u);
  EXPECT_EQ(r->pathname.groups[0],
            (std::pair<std::string, std::optional<std::string>>("folder", "inbox")));
  EXPECT_EQ(r->pathname.groups[1].first, "0");
  EXPECT_EQ(r->pathname.groups[1].second, "42/raw");
  EXPECT_FALSE(p->has_regexp_groups());
  EXPECT_FALSE(p->exec("not a url").has_value());

  // A copy shares the compiled state and outlives the original.
  std::optional<UrlPattern> copy(*p);
  p = fail("dropped");
  EXPECT_TRUE(copy->test("https://eu.mirelhub.com/mail/inbox/1"));
  EXPECT_EQ(copy->pathname(), "/mail/:folder/*");
}

TEST(UrlPatternRegexp, TranslatesEcmaScriptSyntax) {
  struct Case {
    const char* pathname;
    const char* input;
    bool matches;
  } cases[] = {
      {"/(\\d+)", "/123", true},
      {"/(\\d+)", "/12a", false},
      {"/([[a-z]--[aeiou]]+)", "/xyz", true},
      {"/([[a-z]--[aeiou]]+)", "/xaz", false},
      {"/([\\w&&[^_]]+)", "/ab_c", false},
      {"/([^])", "/%20", false},  // one code point only
      {"/(a{2,3})", "/aaa", true},
      {"/(a{2,3})", "/aaaa", false},
      {"/(\\x41|\\u0042|\\u{43})", "/C", true},
      {"/((?<=x)y|z)", "/z", true},
      {"/(.+)", "/line%0Abreak", true},
  };
  for (const Case& c : cases) {
    UrlPatternInit init;
    init.pathname = c.pathname;
    auto p = UrlPattern::compile(init);
    ASSERT_TRUE(p.ok()) << c.pathname << ": " << p.error();
    UrlPatternInit input;
    input.pathname = c.input;
    EXPECT_EQ(p->test(input), c.matches) << c.pathname << " vs " << c.input;
    EXPECT_TRUE(p->has_regexp_groups());
  }
}

TEST(UrlPatternRegexp, RefusesWhatCannotBeMatchedFaithfully) {
  const char* bad[] = {
      "/(\\m)",         // letter escapes are errors in ECMAScript
      "/(a{)",          // lone brace
      "/(a])",          // lone bracket
      "/((?<=a+)b)",    // variable-length lookbehind: PCRE2 cannot
      "/([\\q{abc}])",  // strings in classes
      "/((?>a))",       // not ECMAScript
      "/((?=a)*)",      // quantified lookahead
      "/([a-])",        // "-" must be escaped in a "v" class
      "/(\\uD800)",     // lone surrogate
      "/(\\p{NotAProperty})",
  };
  for (const char* pathname : bad) {
    UrlPatternInit init;
    init.pathname = pathname;
    auto p = UrlPattern::compile(init);
    EXPECT_FALSE(p.ok()) << pathname;
    if (!p.ok()) {
      EXPECT_NE(p.error().find("regular expression"), std::string::npos) << p.error();
    }
  }
}

TEST(UrlPatternRegexp, PathologicalPatternGivesUpInsteadOfHanging) {
  auto re = pattern::Regexp::compile("^(?:(?:a|a)+)+$", false);
  ASSERT_TRUE(re.ok()) << re.error();
  EXPECT_FALSE(re->match(std::string(64, 'a') + "b"));
}

TEST(UrlPatternBase, ResolvesRelativeConstructorStrings) {
  auto p = UrlPattern::compile("../admin/*", "https://mirelhub.com/app/mail/");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->protocol(), "https");
  EXPECT_EQ(p->hostname(), "mirelhub.com");
  EXPECT_EQ(p->pathname(), "/app/admin/*");
  EXPECT_TRUE(p->test("https://mirelhub.com/app/admin/users"));
  EXPECT_FALSE(UrlPattern::compile("/relative").ok());
  EXPECT_FALSE(UrlPattern::compile("/relative", "").ok());
}

TEST(UrlPatternIgnoreCase, AppliesToPathSearchAndHash) {
  auto p = UrlPattern::compile("https://mirelhub.com/Inbox?Q#Top", std::nullopt, true);
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->test("https://mirelhub.com/INBOX?q#top"));
  auto strict = UrlPattern::compile("https://mirelhub.com/Inbox");
  ASSERT_TRUE(strict.ok());
  EXPECT_FALSE(strict->test("https://mirelhub.com/INBOX"));
}

}  // namespace
}  // namespace kestrel::url
