/*
 * Tests SemanticVersion parsing, printing and precedence with table-driven cases. Each valid text
 * must parse into the expected three numbers and identifier lists, and must print back exactly.
 * Each invalid text must fail with a non-empty error message. A chain of versions must compare
 * strictly ascending in adjacent pairs. Build metadata must change equality but not precedence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/config/semver.h"

namespace kestrel {
namespace {

using Ids = std::vector<std::string>;

TEST(SemanticVersion, ParsesAndPrintsValidTexts) {
  struct Case {
    std::string_view text;
    uint64_t major, minor, patch;
    Ids pre, build;
  };
  // The last row checks that the largest 64-bit value is accepted; the rejected list checks that
  // one more, 18446744073709551616, fails.
  const Case cases[] = {
      {"1.0.7", 1, 0, 7, {}, {}},
      {"0.0.0", 0, 0, 0, {}, {}},
      {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
      {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
      {"1.0.0-x.7.z.92", 1, 0, 0, {"x", "7", "z", "92"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0-0a.00a", 1, 0, 0, {"0a", "00a"}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, {}, {"21AF26D3----117B344092BD"}},
      {"1.0.0+001", 1, 0, 0, {}, {"001"}},  // build identifiers may lead with zeros
      {"18446744073709551615.0.1", UINT64_MAX, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = SemanticVersion::parse(c.text);
    // ASSERT rather than EXPECT ends this case before the failed result is dereferenced below.
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
    // Requiring the exact text back means parse keeps identifiers as written, so build ids such as
    // "001" must round-trip with their leading zeros.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemanticVersion, RejectsInvalidTexts) {
  // Leading zeros are refused in the three numbers and in numeric pre-release ids ("01", "00"),
  // while alphanumeric ids such as "0a" above are accepted.
  for (std::string_view text : {"",
                                "1",
                                "1.0",
                                "1.0.",
                                "1..0",
                                "01.0.0",
                                "1.00.0",
                                "1.0.01",
                                "v1.0.0",
                                " 1.0.0",
                                "1.0.0 ",
                                "1.0.0-",
                                "1.0.0+",
                                "1.0.0-+",
                                "1.0.0-a..b",
                                "1.0.0-a.",
                                "1.0.0-01",
                                "1.0.0-a.00",
                                "1.0.0+a+b",
                                "1.0.0-a_b",
                                "1.0.0+é",
                                "1.0.0.0",
                                "-1.0.0",
                                "1.0.x",
                                "18446744073709551616.0.0",
                                "1.0.0-alpha+"}) {
    auto v = SemanticVersion::parse(text);
    // The parsed text is printed only when parse wrongly succeeded; otherwise the message ends
    // with an empty string.
    EXPECT_FALSE(v.ok()) << '"' << text << "\" parsed as " << (v.ok() ? v->to_string() : "");
    if (!v.ok()) {
      EXPECT_FALSE(v.error().empty());
    }
  }
}

TEST(SemanticVersion, PrecedenceFollowsTheStandardsChain) {
  // Each is below the next.
  const std::string_view chain[] = {
      "0.9.99",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.0.7",
      "1.1.0",
      "2.0.0",
      "10.0.0",
  };
  // Compares each adjacent pair: 16 entries give 15 pairs, checked in both directions.
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    // Every chain entry is a valid text, so the result is dereferenced without a check.
    const auto a = *SemanticVersion::parse(chain[i]);
    const auto b = *SemanticVersion::parse(chain[i + 1]);
    // The pairs show that numeric ids compare as numbers (2 below 10), numeric ids rank below
    // alphanumeric ones, a shorter id list ranks below a longer one with the same start, and any
    // pre-release ranks below its release.
    EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::less)
        << chain[i] << " < " << chain[i + 1];
    EXPECT_EQ(compare_precedence(b, a), std::strong_ordering::greater);
  }
  // Build metadata counts for equality but not for precedence.
  const auto plain = *SemanticVersion::parse("1.0.0-rc.1");
  const auto built = *SemanticVersion::parse("1.0.0-rc.1+build.9");
  // Only the build ids differ, so precedence is equal, yet operator!= below still sees the two as
  // different.
  EXPECT_EQ(compare_precedence(plain, built), std::strong_ordering::equal);
  EXPECT_NE(plain, built);
}

}  // namespace
}  // namespace kestrel
