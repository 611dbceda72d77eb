// Own cases for the URL parser: error texts, setters, large inputs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/url/url.h"

namespace kestrel::url {
namespace {

Url must_parse(std::string_view text) {
  Result<Url> url = parse(text);
  EXPECT_TRUE(url.ok()) << text;
  return url ? *url : Url{};
}

TEST(Url, ErrorsNameWhatFailed) {
  struct Case {
    std::string_view input;
    std::string_view error;
  };
  const Case cases[] = {
      {"no scheme", "invalid URL: missing scheme"},
      {"http://a b/", "invalid host: forbidden code point"},
      {"http://a%25b/", "invalid host: forbidden code point"},
      {"http://[::1/", "invalid host: unclosed IPv6 address"},
      {"http://1.2.3.256/", "invalid host: IPv4 part out of range"},
      {"http://x:99999/", "invalid port: out of range"},
      {"http://x:8a/", "invalid port: not a number"},
      {"http://user@/", "invalid URL: credentials without a host"},
      {"https://", "invalid host: missing host"},
      {"mailto:x", ""},
  };
  for (const Case& c : cases) {
    Result<Url> url = parse(c.input);
    if (c.error.empty()) {
      EXPECT_TRUE(url.ok()) << c.input;
    } else {
      ASSERT_FALSE(url.ok()) << c.input;
      EXPECT_EQ(url.error(), c.error) << c.input;
    }
  }
}

TEST(Url, ComponentsAndBase) {
  Result<Url> url = parse("../c?x#y", "https://u:p@example.com:8443/a/b/");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(url->validate());
  EXPECT_EQ(url->href(), "https://u:p@example.com:8443/a/c?x#y");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->default_port(), 443);
  EXPECT_EQ(url->query(), "x");
  EXPECT_EQ(url->fragment(), "y");
  EXPECT_TRUE(url->has_credentials());
  EXPECT_EQ(url->origin(), "https://example.com:8443");

  Url empty_parts = must_parse("sc://h?#");
  EXPECT_EQ(empty_parts.query(), "");
  EXPECT_EQ(empty_parts.search(), "");
  EXPECT_EQ(empty_parts.fragment(), "");
  EXPECT_FALSE(must_parse("sc://h").query().has_value());
  EXPECT_FALSE(parse("x", "invalid base").ok());
}

enum class Setter { protocol, username, password, host, hostname, port, pathname, search, hash };

bool apply(Url& url, Setter setter, std::string_view value) {
  switch (setter) {
    case Setter::protocol:
      return url.set_protocol(value);
    case Setter::username:
      return url.set_username(value);
    case Setter::password:
      return url.set_password(value);
    case Setter::host:
      return url.set_host(value);
    case Setter::hostname:
      return url.set_hostname(value);
    case Setter::port:
      return url.set_port(value);
    case Setter::pathname:
      return url.set_pathname(value);
    case Setter::search:
      url.set_search(value);
      return true;
    case Setter::hash:
      url.set_hash(value);
      return true;
  }
  return false;
}

TEST(Url, SettersFollowTheStandard) {
  struct Case {
    std::string_view href;
    Setter setter;
    std::string_view value;
    std::string_view expected;  // same as href when the value is rejected
    bool accepted;
  };
  using enum Setter;
  const Case cases[] = {
      {"http://example.com/", protocol, "https", "https://example.com/", true},
      {"http://example.com:443/", protocol, "https", "https://example.com/", true},
      {"http://example.com/", protocol, "wss:ignored", "wss://example.com/", true},
      {"http://example.com/", protocol, "foo", "http://example.com/", false},
      {"foo://x/", protocol, "http", "foo://x/", false},
      {"http://u@example.com/", protocol, "file", "http://u@example.com/", false},
      {"file:///x", protocol, "http", "file:///x", false},
      {"http://example.com/", protocol, "ht tp", "http://example.com/", false},
      {"http://example.com/", username, "us er@", "http://us%20er%40@example.com/", true},
      {"file:///x", username, "a", "file:///x", false},
      {"mailto:x", username, "a", "mailto:x", false},
      {"http://u@example.com/", password, "p:w", "http://u:p%3Aw@example.com/", true},
      {"http://:p@example.com/", password, "", "http://example.com/", true},
      {"http://example.com:81/", host, "EXAMPLE.org", "http://example.org:81/", true},
      {"http://example.com/", host, "example.org:82/x?y", "http://example.org:82/", true},
      {"http://example.net:8080/p", host, "example.com:99999", "http://example.com:8080/p", true},
      {"http://example.com/", host, "", "http://example.com/", false},
      {"http://example.com/", host, "a b", "http://example.com/", false},
      {"sc://x/", host, "", "sc:///", true},
      {"sc://u@x/", host, "", "sc://u@x/", false},
      {"mailto:x", host, "example.com", "mailto:x", false},
      {"http://example.net/p", hostname, "example.com:8080", "http://example.net/p", false},
      {"http://example.net/", hostname, "[::1]", "http://[::1]/", true},
      {"http://example.net/", hostname, "0x7f.1", "http://127.0.0.1/", true},
      {"http://example.net/", hostname,
       "b\xC3\xBC"
       "cher.de",
       "http://xn--bcher-kva.de/", true},
      {"file://h/x", hostname, "localhost", "file:///x", true},
      {"http://example.com/", port, "8080", "http://example.com:8080/", true},
      {"http://example.com:8080/", port, "80", "http://example.com/", true},
      {"http://example.com/", port, "8081stuff", "http://example.com:8081/", true},
      {"http://example.com:1/", port, "", "http://example.com/", true},
      {"http://example.com/", port, "65536", "http://example.com/", false},
      {"http://example.com/", port, "abc", "http://example.com/", false},
      {"file:///", port, "1", "file:///", false},
      {"http://example.com/a", pathname, "b/../c d?#", "http://example.com/c%20d%3F%23", true},
      {"http://example.com/a", pathname, "", "http://example.com/", true},
      {"sc:/x", pathname, "//p", "sc:/.//p", true},
      {"sc:/x", pathname, "", "sc:/", true},
      {"sc://h/x", pathname, "", "sc://h", true},
      {"sc:x", pathname, "/y", "sc:x", false},
      {"http://example.com/?x", search, "", "http://example.com/", true},
      {"http://example.com/", search, "?a b'", "http://example.com/?a%20b%27", true},
      {"sc://x/", search, "a'#", "sc://x/?a'%23", true},
      {"http://example.com/", hash, "#a b", "http://example.com/#a%20b", true},
      {"http://example.com/#x", hash, "", "http://example.com/", true},
      {"sc:x ?q", search, "", "sc:x%20", true},
  };
  for (const Case& c : cases) {
    Url url = must_parse(c.href);
    bool accepted = apply(url, c.setter, c.value);
    EXPECT_EQ(url.href(), c.expected) << c.href << " <- \"" << c.value << "\"";
    EXPECT_EQ(accepted, c.accepted) << c.href << " <- \"" << c.value << "\"";
    EXPECT_TRUE(url.validate()) << url.href();
    EXPECT_EQ(url, must_parse(url.href())) << "serialisation does not round-trip";
  }
}

TEST(Url, LargeInputsParse) {
  // Megabytes of path segments and dot segments: no recursion, all linear.
  std::string input = "https://example.com";
  for (int i = 0; i < 200000; ++i) input += "/seg/../x%2e%2E/./";
  input += "?" + std::string(1 << 20, 'q') + "#" + std::string(1 << 20, '`');
  Result<Url> url = parse(input);
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(url->validate());
  EXPECT_EQ(url->pathname().size(), 200000u * std::string_view("/x%2e%2E/").size());
  EXPECT_EQ(url->hash().size(), 3u * (1 << 20) + 1);
}

}  // namespace
}  // namespace kestrel::url
