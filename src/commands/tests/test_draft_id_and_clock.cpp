// Generated draft ids and saved-at texts.
#include <gtest/gtest.h>

#include <set>

#include "src/commands/draft_id.h"
#include "src/commands/saved_at_clock.h"

namespace mirel {
namespace {

// format_uuid_v4 prints the 16 bytes in order as lowercase hex in 8-4-4-4-12 groups, but it forces
// two fields. In the third sample, byte 6 (0xcd) loses its high nibble to 4, giving 4d. Byte 8
// (0x01) gets its top two bits set to 10, giving 81. With all bytes 0xFF only those same bits
// change, giving 4f and bf.
TEST(DraftId, FormatSetsVersionAndVariant) {
  std::array<uint8_t, 16> ones{};
  ones.fill(0xFF);
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(format_uuid_v4({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67,
                            0x89, 0xab, 0xcd, 0xef}),
            "01234567-89ab-4def-8123-456789abcdef");
}

// Each of the 200 ids must be 36 characters: hex digits with dashes at 8, 13, 18 and 23, the
// version digit 4 at 14, and one of 8, 9, a or b at 19. All 200 must differ, since repeats would
// show a random source that does not vary.
TEST(DraftId, NewIdsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = new_draft_id();
    ASSERT_TRUE(id.ok()) << id.error();
    ASSERT_EQ(id->size(), 36u);
    for (std::size_t k = 0; k < 36; ++k) {
      const char c = (*id)[k];
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(c, '-');
      } else {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *id;
      }
    }
    EXPECT_EQ((*id)[14], '4');
    EXPECT_NE(std::string("89ab").find((*id)[19]), std::string::npos) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// One instant, as whole seconds plus nanoseconds, and the exact text format_saved_at must make
// from it.
struct ClockCase {
  int64_t seconds;
  uint32_t nanoseconds;
  const char* text;
};

// Lets gtest name a failing case by its expected text rather than dumping the struct's bytes.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.text; }

class SavedAtTest : public testing::TestWithParam<ClockCase> {};

TEST_P(SavedAtTest, Formats) {
  EXPECT_EQ(format_saved_at(GetParam().seconds, GetParam().nanoseconds), GetParam().text);
}

// The fraction is written with the fewest of 3, 6 or 9 digits that hold it exactly: 250'000'000 ns
// gives .250, 1'000 ns gives .000001, and 100 ns gives .000000100. A zero fraction is left out,
// the offset is always +00:00, and negative seconds count back before the epoch.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedAtTest,
    testing::Values(ClockCase{0, 0, "1970-01-01T00:00:00+00:00"},
                    ClockCase{1709210096, 250'000'000, "2024-02-29T12:34:56.250+00:00"},
                    ClockCase{1709210096, 1'000, "2024-02-29T12:34:56.000001+00:00"},
                    ClockCase{1709210096, 123'456'000, "2024-02-29T12:34:56.123456+00:00"},
                    ClockCase{1709210096, 100, "2024-02-29T12:34:56.000000100+00:00"},
                    ClockCase{1709210096, 999'999'999, "2024-02-29T12:34:56.999999999+00:00"},
                    ClockCase{951782400, 1'000'000, "2000-02-29T00:00:00.001+00:00"},
                    ClockCase{253402300799, 0, "9999-12-31T23:59:59+00:00"},
                    ClockCase{-1, 0, "1969-12-31T23:59:59+00:00"}));

// Without a fraction the text is 25 characters (10 date, T, 8 time, 6 offset). A fraction adds a
// dot plus 3, 6 or 9 digits, hence 4, 7 or 10 extra.
TEST(SavedAt, CurrentTimeHasTheForm) {
  const std::string text = current_saved_at();
  ASSERT_GE(text.size(), 25u);
  EXPECT_EQ(text.substr(text.size() - 6), "+00:00");
  EXPECT_EQ(text[10], 'T');
  const std::size_t fraction = text.size() - 25;
  EXPECT_TRUE(fraction == 0 || fraction == 4 || fraction == 7 || fraction == 10) << text;
}

}  // namespace
}  // namespace mirel
