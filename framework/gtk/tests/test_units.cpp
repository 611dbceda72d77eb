// The pure parts shared by the two processes: the refusal URL, the
// main-frame and local host name tests of the navigation guard, and the
// window's answer to new-window requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ipc_messages.h"
#include "framework/extension/local_host_names.h"
#include "framework/extension/main_frame_load.h"
#include "framework/gtk/new_window_default.h"

namespace kestrel {
namespace {

TEST(RefusalUri, CarriesAnyUrlBackUnchanged) {
  for (const std::string& url : std::vector<std::string>{
           "https://example.com/a?b=c&d=%20e#f", "mailto:a@b.c?subject=x y", "tel:+1 (555) 010",
           "http://198.51.100.7/far", std::string("\xc3\xa9\0x", 4)}) {
    auto parsed = ipc::parse_refusal_uri(ipc::refusal_uri("0123abcd", url));
    ASSERT_TRUE(parsed) << url;
    EXPECT_EQ(parsed->secret, "0123abcd");
    EXPECT_EQ(parsed->url, url);
  }
}

TEST(RefusalUri, RejectsOtherUris) {
  for (const char* uri :
       {"https://example.com/", "kestrel-refused://navigation/abc",
        "kestrel-refused://navigation/abc?%zz", "kestrel-refused://navigation/abc?%4"}) {
    EXPECT_FALSE(ipc::parse_refusal_uri(uri)) << uri;
  }
}

TEST(MainFrameLoad, HeaderWhenPresentElsePageUriEquality) {
  struct Case {
    std::optional<std::string_view> dest, page;
    std::string_view request;
    bool main;
  };
  const Case cases[] = {
      {"document", "https://a.test/", "https://a.test/next", true},
      {"iframe", "https://a.test/", "https://b.test/frame", false},
      {"iframe", "https://b.test/frame", "https://b.test/frame", false},
      {"script", "https://a.test/", "https://a.test/app.js", false},
      {std::nullopt, "http://198.51.100.7/far", "http://198.51.100.7/far", true},
      {std::nullopt, "mailto:a@b.c", "mailto:a@b.c", true},
      {std::nullopt, "https://a.test/", "http://198.51.100.7/frame", false},
      {std::nullopt, std::nullopt, "http://198.51.100.7/far", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension::is_main_frame_document_load(c.dest, c.page, c.request), c.main)
        << c.request;
  }
}

TEST(LocalHostNames, EveryWebUrlOfTheNamesWhateverItsPortOrSpelling) {
  const std::vector<std::string> names = {"kestrel.localhost", "other.localhost"};
  struct Case {
    std::string_view uri;
    bool refused;
  };
  const Case cases[] = {
      {"http://kestrel.localhost/", true},
      {"https://kestrel.localhost/index.html", true},
      {"http://kestrel.localhost:3001/frame?x#y", true},
      {"https://user:pw@kestrel.localhost:443/", true},
      {"HTTP://KESTREL.LOCALHOST:8080/", true},
      {"http://kestrel%2Elocalhost/", true},
      {"http://other.localhost:1/", true},
      // Other hosts, and the local content's own scheme, are not at stake.
      {"http://localhost:3000/", false},
      {"http://a.kestrel.localhost/", false},
      {"http://kestrel.localhost.example/", false},
      {"kestrel://localhost/", false},
      {"ws://kestrel.localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension::targets_local_host_name(c.uri, names), c.refused) << c.uri;
  }
  EXPECT_FALSE(extension::targets_local_host_name("http://kestrel.localhost/", {}));
}

TEST(NewWindowDefault, OnlyGestureStartedGetLoadsOfTheFourSchemesAreHandedOut) {
  struct Case {
    std::string_view url;
    bool gesture;
    std::string_view method;
    bool handed_out;
  };
  const Case cases[] = {
      {"https://example.org/a?b#c", true, "GET", true},
      {"http://example.org/", true, "GET", true},
      {"mailto:ana@example.org", true, "", true},
      {"tel:+15550100", true, "", true},
      {"https://example.org/", false, "GET", false},
      {"https://example.org/form", true, "POST", false},
      {"file:///etc/passwd", true, "GET", false},
      {"javascript:alert(1)", true, "", false},
      {"data:text/html,x", true, "GET", false},
      {"about:blank", true, "", false},
      {"", true, "", false},
      {"not a url", true, "GET", false},
  };
  for (const Case& c : cases) {
    auto out = gtk::new_window_hand_out(c.url, c.gesture, c.method);
    EXPECT_EQ(out.has_value(), c.handed_out) << c.url;
    if (out) EXPECT_EQ(*out, c.url);
  }
}

}  // namespace
}  // namespace kestrel
