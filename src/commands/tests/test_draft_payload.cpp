// Reading and writing OfflineDraftPayload: the failure texts pages see, the
// value form of the store file and the compact text of the list reply.
#include <gtest/gtest.h>

#include "src/commands/command_args.h"
#include "src/commands/draft_payload.h"

namespace mirel {
namespace {

using kestrel::Json;

// One payload read case: a name, the JSON text, and the exact error text expected.
struct ReadCase {
  const char* name;
  const char* json;
  const char* failure;  // nullptr: reads
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

Json parse(const char* text) { return Json::parse(text); }

class PayloadReadTest : public testing::TestWithParam<ReadCase> {};

// The stored-value reader and the argument readers follow the same rules.
TEST_P(PayloadReadTest, StoredAndArgumentReadersAgree) {
  const ReadCase& c = GetParam();
  Json value = parse(c.json);
  // Objects and arrays go to the argument readers, which read the value in place. Scalars fall
  // back to the stored-value reader on a copy, since the argument readers take only those two
  // shapes.
  auto in_place = value.is_object()  ? read_draft_payload_arg_object(value)
                  : value.is_array() ? read_draft_payload_arg_array(value)
                                     : read_draft_payload_value(Json(value));
  // The stored-value reader consumes its own fresh parse, so neither reader can affect what the
  // other sees.
  auto taken = read_draft_payload_value(parse(c.json));
  if (c.failure == nullptr) {
    ASSERT_TRUE(taken.ok()) << taken.error();
    ASSERT_TRUE(in_place.ok()) << in_place.error();
    EXPECT_EQ(*taken, *in_place);
  } else {
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), c.failure);
    ASSERT_FALSE(in_place.ok());
    EXPECT_EQ(in_place.error(), c.failure);
  }
}

// Missing fields are reported in the order from, to, subject. A wrong type met while walking the
// keys in order is reported before any missing field. Optional lists take null, and keys that
// differ in any byte are skipped. The array form must hold exactly 11 elements, read in order, so
// a bad element before the end is reported instead of the length. A twelfth element is reported
// only after the first 11 read.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadReadTest,
    testing::Values(
        ReadCase{"required_only", R"({"from":"a","to":["b"],"subject":"s"})", nullptr},
        ReadCase{"empty_object", R"({})", "missing field `from`"},
        ReadCase{"no_from", R"({"to":[],"subject":"s"})", "missing field `from`"},
        ReadCase{"no_to", R"({"from":"a","subject":"s"})", "missing field `to`"},
        ReadCase{"no_subject", R"({"from":"a","to":[]})", "missing field `subject`"},
        ReadCase{"from_null", R"({"from":null,"to":[],"subject":"s"})",
                 "invalid type: null, expected a string"},
        ReadCase{"to_null", R"({"from":"a","to":null,"subject":"s"})",
                 "invalid type: null, expected a sequence"},
        ReadCase{"cc_null", R"({"from":"a","to":[],"subject":"s","cc":null})", nullptr},
        ReadCase{"to_string", R"({"from":"a","to":"x\"y","subject":"s"})",
                 R"(invalid type: string "x\"y", expected a sequence)"},
        ReadCase{"to_entry_number", R"({"from":"a","to":["b",5],"subject":"s"})",
                 "invalid type: integer `5`, expected a string"},
        ReadCase{"type_before_missing", R"({"subject":5})",
                 "invalid type: integer `5`, expected a string"},
        ReadCase{"key_order_bcc_before_to", R"({"to":5,"bcc":true})",
                 "invalid type: boolean `true`, expected a sequence"},
        ReadCase{"key_order_cc_before_to", R"({"from":"a","subject":"s","to":"x","cc":5})",
                 "invalid type: integer `5`, expected a sequence"},
        ReadCase{"float_description", R"({"from":1.5})",
                 "invalid type: floating point `1.5`, expected a string"},
        ReadCase{"map_description", R"({"from":{}})", "invalid type: map, expected a string"},
        ReadCase{"sequence_description", R"({"from":[]})",
                 "invalid type: sequence, expected a string"},
        ReadCase{"capital_key_skipped", R"({"From":"a","to":[],"subject":"s"})",
                 "missing field `from`"},
        ReadCase{"other_keys_skipped",
                 R"({"from":"a","to":[],"subject":"s","threadId":5,"x":{"y":[1]},"z":[]})",
                 nullptr},
        ReadCase{"array_form", R"([null,"a",["b"],null,null,"s",null,null,null,null,null])",
                 nullptr},
        ReadCase{"array_empty", R"([])",
                 "invalid length 0, expected struct OfflineDraftPayload with 11 elements"},
        ReadCase{"array_one_null", R"([null])",
                 "invalid length 1, expected struct OfflineDraftPayload with 11 elements"},
        ReadCase{"array_ten", R"([null,"a",[],null,null,"s",null,null,null,null])",
                 "invalid length 10, expected struct OfflineDraftPayload with 11 elements"},
        ReadCase{"array_twelve", R"([null,"a",[],null,null,"s",null,null,null,null,null,1])",
                 "invalid length 12, expected fewer elements in array"},
        ReadCase{"array_twelve_bad_second",
                 R"([null,5,[],null,null,"s",null,null,null,null,null,1])",
                 "invalid type: integer `5`, expected a string"},
        ReadCase{"array_bad_before_short", R"([null,"a",7])",
                 "invalid type: integer `7`, expected a sequence"},
        ReadCase{"null", "null", "invalid type: null, expected struct OfflineDraftPayload"},
        ReadCase{"true", "true",
                 "invalid type: boolean `true`, expected struct OfflineDraftPayload"},
        ReadCase{"five", "5", "invalid type: integer `5`, expected struct OfflineDraftPayload"},
        ReadCase{"minus_five", "-5",
                 "invalid type: integer `-5`, expected struct OfflineDraftPayload"},
        ReadCase{"string", R"("x")",
                 R"(invalid type: string "x", expected struct OfflineDraftPayload)"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// In the array form, index 1 is from, 2 is to and 5 is subject. Repeated and empty entries in to
// are kept in order.
TEST(DraftPayload, ArrayFormEqualsObjectForm) {
  auto from_array = read_draft_payload_value(
      parse(R"([null,"a",["b","b",""],null,null,"s",null,null,null,null,null])"));
  auto from_object =
      read_draft_payload_value(parse(R"({"from":"a","to":["b","b",""],"subject":"s"})"));
  ASSERT_TRUE(from_array.ok() && from_object.ok());
  EXPECT_EQ(*from_array, *from_object);
  EXPECT_EQ(from_object->to, (std::vector<std::string>{"b", "b", ""}));
}

// Keys match only on exact bytes: camelCase, other letter case, a trailing space, the empty key
// and prefixes all fall to other.
TEST(DraftPayload, KeysMatchOnlyExactBytes) {
  EXPECT_EQ(match_draft_payload_field("thread_id"), DraftPayloadField::thread_id);
  EXPECT_EQ(match_draft_payload_field("in_reply_to_email_id"),
            DraftPayloadField::in_reply_to_email_id);
  for (const char* key : {"threadId", "Thread_id", "thread_id ", "", "ID", "htmlBody", "fro"}) {
    EXPECT_EQ(match_draft_payload_field(key), DraftPayloadField::other) << key;
  }
}

// A payload whose optional fields are present but empty where possible (an id of "" and a cc of
// []). Its texts carry a non-ASCII letter, a tab, a quote, '/' and 0x7F, to test that present
// values are not turned into null and that these characters survive.
OfflineDraftPayload full_payload() {
  OfflineDraftPayload p;
  p.id = "";
  p.from = "ä\t\"";
  p.to = {"b", ""};
  p.cc = std::vector<std::string>{};
  p.subject = "s";
  p.html_body = "<p>/\x7f</p>";
  p.saved_at = "2024-01-01T00:00:00+00:00";
  return p;
}

// The value form always has 11 members. With only from, to and subject set, the other 8 are null,
// and an empty cc is written as [] rather than null.
TEST(DraftPayload, ValueFormHasElevenMembersAndReadsBackEqual) {
  OfflineDraftPayload required;
  required.from = "a";
  required.to = {"b"};
  required.subject = "s";
  for (const OfflineDraftPayload& p : {required, full_payload()}) {
    Json value = write_draft_payload_value(p);
    ASSERT_EQ(value.size(), 11u);
    auto back = read_draft_payload_value(std::move(value));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, p);
  }
  Json value = write_draft_payload_value(required);
  int nulls = 0;
  for (const auto& member : value) nulls += member.is_null() ? 1 : 0;
  EXPECT_EQ(nulls, 8);
  EXPECT_EQ(write_draft_payload_value(full_payload())["cc"], Json::array());
}

// The compact text keeps the fixed field order id, from, to, cc, bcc, subject, html_body,
// text_body, thread_id, in_reply_to_email_id, saved_at, with every absent field written as null;
// the text below is 163 bytes long.
TEST(DraftPayload, CompactTextOfRequiredFieldsIs163Bytes) {
  OfflineDraftPayload p;
  p.from = "a";
  p.to = {"b"};
  p.subject = "s";
  std::string text;
  write_draft_payload_json(p, text);
  EXPECT_EQ(text,
            R"({"id":null,"from":"a","to":["b"],"cc":null,"bcc":null,"subject":"s",)"
            R"("html_body":null,"text_body":null,"thread_id":null,"in_reply_to_email_id":null,)"
            R"("saved_at":null})");
  EXPECT_EQ(text.size(), 163u);
}

TEST(DraftPayload, CompactTextEscapes) {
  OfflineDraftPayload p;
  p.from = "q\"b\\n\nu\x01/é\x7f\b\f\r\t\x1f";
  p.subject = "";
  p.html_body = "";
  p.cc = std::vector<std::string>{};
  std::string text;
  write_draft_payload_json(p, text);
  EXPECT_EQ(text,
            "{\"id\":null,\"from\":\"q\\\"b\\\\n\\nu\\u0001/é\x7f\\b\\f\\r\\t\\u001f\",\"to\":[],"
            "\"cc\":[],\"bcc\":null,\"subject\":\"\",\"html_body\":\"\",\"text_body\":null,"
            "\"thread_id\":null,\"in_reply_to_email_id\":null,\"saved_at\":null}");
  // The text is JSON that reads back to the same payload.
  auto back = read_draft_payload_value(Json::parse(text));
  // Reading the compact text back must give an equal payload, so the escapes chosen are ones a
  // JSON reader undoes.
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, p);
}

// The list text puts the compact payload texts between brackets, joined by commas with no spaces;
// an empty list gives "[]".
TEST(DraftPayload, ListTextJoinsPayloads) {
  OfflineDraftPayload p;
  p.from = "a";
  std::string one;
  write_draft_payload_json(p, one);
  EXPECT_EQ(write_draft_payload_list_json({}), "[]");
  EXPECT_EQ(write_draft_payload_list_json({p, p}), "[" + one + "," + one + "]");
}

}  // namespace
}  // namespace mirel
