#include <gtest/gtest.h>

#include "framework/url/form_urlencoded.h"

namespace kestrel::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormUrlencoded, ParsesPairsInOrder) {
  struct Case {
    std::string_view in;
    Pairs out;
  };
  const Case cases[] = {
      {"", {}},
      {"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"&&a&&", {{"a", ""}}},
      {"=x&y=", {{"", "x"}, {"y", ""}}},
      {"a==b", {{"a", "=b"}}},
      {"a+b=c+d%20e%2B", {{"a b", "c d e+"}}},
      {"%zz=%4", {{"%zz", "%4"}}},
      {"k=%E2%82%AC", {{"k", "\xE2\x82\xAC"}}},
      {"%FF=%C3&x=%E2%82", {{"\xEF\xBF\xBD", "\xEF\xBF\xBD"}, {"x", "\xEF\xBF\xBD"}}},
      {"a=\xC3(", {{"a", "\xEF\xBF\xBD("}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_form_urlencoded(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kestrel::url
