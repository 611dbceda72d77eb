#include <gtest/gtest.h>

#include "framework/url/percent_encoding.h"

namespace kestrel::url {
namespace {

TEST(PercentEncoding, EncodesAllButUnreserved) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"azAZ09-._~", "azAZ09-._~"},
      {"a b/c?d=e&f", "a%20b%2Fc%3Fd%3De%26f"},
      {"%+!*'()", "%25%2B%21%2A%27%28%29"},
      {"\xC3\xBC\x7F", "%C3%BC%7F"},
      {std::string_view("\0\xFF", 2), "%00%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode_unreserved(c.in), c.out) << c.in;
}

TEST(PercentEncoding, DecodesBytewise) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"%41%4a%4A", "AJJ"}, {"%C3%BC+", "\xC3\xBC+"},           {"%zz%4%", "%zz%4%"},
      {"%FF", "\xFF"},      {"%00", std::string_view("\0", 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
  EXPECT_EQ(percent_decode(percent_encode_unreserved("any \xE2\x82\xAC text")),
            "any \xE2\x82\xAC text");
}

}  // namespace
}  // namespace kestrel::url
