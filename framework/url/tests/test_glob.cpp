#include "framework/url/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::url {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

class GlobTest : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, MatchesWholeLabel) {
  const GlobCase& c = GetParam();
  auto glob = Glob::compile(c.pattern);
  ASSERT_TRUE(glob.ok()) << glob.error();
  EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Labels, GlobTest,
    ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "main2", false},
                      GlobCase{"main", "Main", false}, GlobCase{"main", ".main", false},
                      GlobCase{"main", "a/b", false}, GlobCase{"main", "", false},
                      GlobCase{"main*", "main2", true}, GlobCase{"*", "", true},
                      GlobCase{"*", ".hidden", true}, GlobCase{"a*b", "a/x/b", true},
                      GlobCase{"a?c", "a/c", true}, GlobCase{"a?c", "ac", false},
                      GlobCase{"?", "é", true},  // one character, not one byte
                      GlobCase{"w[0-9]", "w7", true}, GlobCase{"w[0-9]", "wx", false},
                      GlobCase{"w[!0-9]", "wx", true}, GlobCase{"w[!0-9]", "w7", false},
                      GlobCase{"[]a]", "]", true}, GlobCase{"[a-]", "-", true},
                      GlobCase{"[*?]", "*", true}, GlobCase{"[*?]", "x", false},
                      GlobCase{"https://*", "https://mirelhub.com/a?b", true},
                      GlobCase{"https://*", "http://mirelhub.com", false},
                      GlobCase{"mailto:*", "mailto:a@b.c", true}));

TEST(Glob, UnclosedClassFails) {
  for (const char* bad : {"[abc", "x[", "[!", "[]"}) {
    auto glob = Glob::compile(bad);
    ASSERT_FALSE(glob.ok()) << bad;
    EXPECT_NE(glob.error().find("unclosed character class"), std::string::npos) << glob.error();
  }
}

TEST(Glob, ManyStarsOnLongMissDoNotBlowUp) {
  auto glob = Glob::compile("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(std::string(100000, 'a')));
  EXPECT_TRUE(glob->matches(std::string(100000, 'a') + "b"));
}

}  // namespace
}  // namespace kestrel::url
