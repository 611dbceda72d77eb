// Reading and writing OfflineDraftRecord and the stored list.
#include <gtest/gtest.h>

#include "src/commands/draft_record.h"

namespace mirel {
namespace {

using kestrel::Json;

// The smallest payload object that reads, with only the three required fields.
constexpr const char* kPayload = R"({"from":"a","to":["b"],"subject":"s"})";

// Swaps every 'P' for kPayload; the loop ends because kPayload holds no capital P.
std::string with_payload(std::string text) {
  for (std::size_t at; (at = text.find('P')) != std::string::npos;) text.replace(at, 1, kPayload);
  return text;
}

// One record read case: a name, a JSON template, and the exact error text, or nullptr when the
// record must read.
struct RecordCase {
  const char* name;
  const char* json;  // 'P' stands for a valid payload object
  const char* failure;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordReadTest : public testing::TestWithParam<RecordCase> {};

// Only success is checked for readable cases; failing cases must give the error text exactly.
TEST_P(RecordReadTest, Reads) {
  const RecordCase& c = GetParam();
  auto record = read_draft_record_value(Json::parse(with_payload(c.json)));
  if (c.failure == nullptr) {
    EXPECT_TRUE(record.ok()) << record.error();
  } else {
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.error(), c.failure);
  }
}

// Keys are read in order, and missing fields are reported as id, then payload, then saved_at. A
// payload's own error passes up unchanged, and a wrong payload type is reported before a later bad
// saved_at. Key names must match exactly, and extra members are ignored. The array form must hold
// exactly three elements, each checked in order, so a bad first element comes before the length
// error on four.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReadTest,
    testing::Values(
        RecordCase{"object", R"({"id":"1","payload":P,"saved_at":"t","extra":{"x":[]}})", nullptr},
        RecordCase{"empty_texts", R"({"id":"","payload":P,"saved_at":""})", nullptr},
        RecordCase{"no_id", R"({"payload":P,"saved_at":"t"})", "missing field `id`"},
        RecordCase{"empty_object", R"({})", "missing field `id`"},
        RecordCase{"id_number", R"({"id":5,"payload":P,"saved_at":"t"})",
                   "invalid type: integer `5`, expected a string"},
        RecordCase{"no_saved_at", R"({"id":"1","payload":P})", "missing field `saved_at`"},
        RecordCase{"no_payload", R"({"id":"1","saved_at":"t"})", "missing field `payload`"},
        RecordCase{"bad_payload", R"({"id":"1","payload":{"to":[]},"saved_at":"t"})",
                   "missing field `from`"},
        RecordCase{"payload_before_bad_saved_at", R"({"id":"1","payload":7,"saved_at":8})",
                   "invalid type: integer `7`, expected struct OfflineDraftPayload"},
        RecordCase{"Id_is_other", R"({"Id":"1","payload":P,"saved_at":"t"})", "missing field `id`"},
        RecordCase{"array", R"(["1",P,"t"])", nullptr},
        RecordCase{"array_empty", R"([])",
                   "invalid length 0, expected struct OfflineDraftRecord with 3 elements"},
        RecordCase{"array_one", R"(["1"])",
                   "invalid length 1, expected struct OfflineDraftRecord with 3 elements"},
        RecordCase{"array_two", R"(["1",P])",
                   "invalid length 2, expected struct OfflineDraftRecord with 3 elements"},
        RecordCase{"array_four", R"(["1",P,"t",null])",
                   "invalid length 4, expected fewer elements in array"},
        RecordCase{"array_four_bad_first", R"([1,P,"t",null])",
                   "invalid type: integer `1`, expected a string"},
        RecordCase{"null", "null", "invalid type: null, expected struct OfflineDraftRecord"},
        RecordCase{"true", "true",
                   "invalid type: boolean `true`, expected struct OfflineDraftRecord"}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// One bad element fails the whole list with that element's error: the second's missing id is
// reported, not the third's type. An empty array reads as an empty list.
TEST(DraftRecord, ListFailsWholeOnFirstBadElement) {
  auto list = read_draft_record_list(Json::parse(with_payload(
      R"([{"id":"1","payload":P,"saved_at":"t"},{"payload":P,"saved_at":"t"},{"id":5}])")));
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "missing field `id`");
  auto empty = read_draft_record_list(Json::array());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// The written value holds id, payload and saved_at in that order, which the dump comparison
// checks. It reads back equal, and the consuming into_draft_record_value gives the same value as
// the copying writer.
TEST(DraftRecord, WrittenRecordReadsBackEqual) {
  OfflineDraftRecord record;
  record.id = "x";
  record.saved_at = "2024-05-06T07:08:09.250+00:00";
  record.payload.from = "a";
  record.payload.bcc = std::vector<std::string>{"c"};
  record.payload.text_body = "";
  Json value = write_draft_record_value(record);
  EXPECT_EQ(value.dump(), R"({"id":"x","payload":)" + value["payload"].dump() +
                              R"(,"saved_at":"2024-05-06T07:08:09.250+00:00"})");
  auto back = read_draft_record_value(std::move(value));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, record);
  EXPECT_EQ(into_draft_record_value(OfflineDraftRecord(record)), write_draft_record_value(record));
}

}  // namespace
}  // namespace mirel
