/*
 * Checks classify_call_origin against a table of page and content URLs, with "kestrel.localhost"
 * as the local content host and "asset" as the only registered custom scheme. Each case states
 * whether the call must be local. A local result must carry no URL, and a remote one must carry
 * the full page URL.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/access/call_origin.h"

namespace kestrel {
namespace {

// Reports a parse failure as a test failure, then returns a default Url so the remaining cases
// still run.
url::Url url(std::string_view text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : url::Url();
}

TEST(CallOrigin, ThreeTestsMakeACallLocal) {
  const std::vector<std::string> custom_schemes = {"asset"};
  struct Case {
    std::string_view page;
    std::string_view content_url;
    bool local;
  };
  // The ".localhost.example" cases show that the suffix must end the host, and "about:blank" fails
  // all three tests because its scheme matches neither http, https nor the content URL's.
  const Case cases[] = {
      // The local content host, over http or https, any port.
      {"http://kestrel.localhost/index.html", "kestrel://localhost/", true},
      {"https://kestrel.localhost:8443/a?b#c", "kestrel://localhost/", true},
      {"http://KESTREL.localhost/", "kestrel://localhost/", true},
      {"ws://kestrel.localhost/", "kestrel://localhost/", false},
      // Same scheme, host and port as the content URL.
      {"kestrel://localhost/index.html", "kestrel://localhost/", true},
      {"kestrel://localhost:81/", "kestrel://localhost/", false},
      {"kestrel://other/", "kestrel://localhost/", false},
      {"http://localhost:1420/page", "http://localhost:1420/", true},
      {"http://localhost:1421/page", "http://localhost:1420/", false},
      {"https://localhost:1420/page", "http://localhost:1420/", false},
      // A registered custom scheme's name followed by ".localhost".
      {"http://asset.localhost/x", "kestrel://localhost/", true},
      {"asset://asset.localhost/x", "kestrel://localhost/", true},
      {"http://xasset.localhost/", "kestrel://localhost/", false},
      {"http://asset.localhost.example/", "kestrel://localhost/", false},
      {"http://kestrel.localhost.evil.example/", "kestrel://localhost/", false},
      // Everything else is remote.
      {"https://mirelhub.com/en/login", "kestrel://localhost/", false},
      {"http://localhost/", "kestrel://localhost/", false},
      {"about:blank", "kestrel://localhost/", false},
  };
  for (const Case& c : cases) {
    // Each failure is labelled with its page URL, since all cases share one loop.
    SCOPED_TRACE(c.page);
    const url::Url page = url(c.page);
    const CallOrigin origin =
        classify_call_origin(page, "kestrel.localhost", url(c.content_url), custom_schemes);
    EXPECT_EQ(origin.local, c.local);
    if (c.local) {
      EXPECT_FALSE(origin.url.has_value());
    } else {
      // ASSERT ends the test before a missing URL would be dereferenced below.
      ASSERT_TRUE(origin.url.has_value());
      EXPECT_EQ(origin.url->href(), page.href());  // the full page URL
    }
  }
}

}  // namespace
}  // namespace kestrel
