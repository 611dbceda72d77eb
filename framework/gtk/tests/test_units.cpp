// The pure parts shared by the two processes: the refusal URL and the
// main-frame test of the navigation guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ipc_messages.h"
#include "framework/extension/main_frame_load.h"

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

}  // namespace
}  // namespace kestrel
