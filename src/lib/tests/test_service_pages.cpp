/*
 * Tests the builders of the service addresses the shell loads: a thread page, the sign-in
 * completion page and the start page. It also tests the user-agent string. Each builder joins the
 * given origin with a fixed path and percent-encodes the caller's text, and the tests compare
 * whole strings.
 */
#include "src/lib/service_pages.h"

#include <gtest/gtest.h>

#include "framework/core/app_handle.h"
#include "src/lib/user_agent.h"

namespace mirel {
namespace {

constexpr std::string_view kOrigin = "https://mirelhub.com";

// The unreserved characters (letters, digits, "-", ".", "_" and "~") stay as they are. Every other
// byte is written as "%" plus two uppercase hex digits, one by one, with no UTF-8 check:
// "\xFF\x01" becomes "%FF%01". An empty id leaves the path ending in "/".
TEST(ThreadPage, PercentEncodesEverythingButTheUnreservedSet) {
  struct Case {
    std::string_view id, page;
  };
  for (const Case& c : {
           Case{"abc", "https://mirelhub.com/en/account/thread/abc"},
           {"a b/c", "https://mirelhub.com/en/account/thread/a%20b%2Fc"},
           {"\xC3\xA9", "https://mirelhub.com/en/account/thread/%C3%A9"},
           {"a~b.c_d-e", "https://mirelhub.com/en/account/thread/a~b.c_d-e"},
           {"", "https://mirelhub.com/en/account/thread/"},
           {"+%?&=#", "https://mirelhub.com/en/account/thread/%2B%25%3F%26%3D%23"},
           {"\xFF\x01", "https://mirelhub.com/en/account/thread/%FF%01"},
       }) {
    EXPECT_EQ(thread_page_url(kOrigin, c.id), c.page);
  }
}

// "+" is encoded as "%2B" so that form decoding on the server cannot read it as a space, and a
// space becomes "%20". An empty code still yields "code=".
TEST(SignInCompletionPage, CarriesTheEncodedCode) {
  EXPECT_EQ(sign_in_completion_url(kOrigin, "xyz"),
            "https://mirelhub.com/api/auth/desktop/complete?code=xyz");
  EXPECT_EQ(sign_in_completion_url(kOrigin, "a b"),
            "https://mirelhub.com/api/auth/desktop/complete?code=a%20b");
  EXPECT_EQ(sign_in_completion_url(kOrigin, "a+b"),
            "https://mirelhub.com/api/auth/desktop/complete?code=a%2Bb");
  EXPECT_EQ(sign_in_completion_url(kOrigin, ""),
            "https://mirelhub.com/api/auth/desktop/complete?code=");
}

TEST(StartPage, IsTheLoginPageInEnglish) {
  EXPECT_EQ(start_page_url(kOrigin), "https://mirelhub.com/en/login");
}

// The expected string pins the framework name, the product name with its version, and the platform
// text in a fixed layout.
TEST(UserAgent, NamesProductFrameworkAndPlatform) {
  EXPECT_EQ(user_agent(kestrel::kFrameworkName, "Linux"),
            "Mozilla/5.0 MirelDesktop/1.0.7 (Kestrel; Linux)");
}

}  // namespace
}  // namespace mirel
