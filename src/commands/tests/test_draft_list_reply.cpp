// The list reply read straight from the file's text must equal the reply
// made from the records the store reads: the same drafts, the same texts.
#include <gtest/gtest.h>

#include <random>

#include "src/commands/draft_list_reply.h"
#include "src/commands/draft_store.h"
#include "src/commands/store_text_reader.h"

namespace mirel {
namespace {

// The slow reference reply: the full store reader salvages what records it can, their payloads are
// taken, and the list is written as compact JSON.
std::string reply_from_records(std::string_view text) {
  return write_draft_payload_list_json(
      draft_payloads(std::move(read_draft_store_content(text).records)));
}

// The quick reader may decline (empty optional) only on text that read_store_text also rejects;
// whenever it answers, its reply must match the reference byte for byte.
void expect_same_reply(std::string_view text) {
  auto quick = draft_list_reply_from_text(text);
  if (!quick) {
    // Damaged text alone is left to the records, which salvage what reads.
    EXPECT_FALSE(read_store_text(text).has_value()) << testing::PrintToString(text);
    return;
  }
  EXPECT_EQ(*quick, reply_from_records(text)) << testing::PrintToString(text);
}

// The smallest payload that reads: just the three required fields.
constexpr const char* kP = R"({"from":"a","to":["b"],"subject":"s"})";

// Swaps every 'P' for kP; the loop ends because kP itself holds no capital P, so templates must
// not use 'P' for anything else.
std::string with_payload(std::string text) {
  for (std::size_t at; (at = text.find('P')) != std::string::npos;) text.replace(at, 1, kP);
  return text;
}

// Each shape must give the same reply both ways: empty or non-object text, odd drafts values,
// records mixing objects, arrays and bad entries, repeated keys, escaped key names, escapes in
// strings, a wrong type in each payload field, bytes before the object and bytes after it.
TEST(DraftListReply, AgreesWithTheRecordsOnEveryShape) {
  const char* texts[] = {
      "",
      "{}",
      "[]",
      "null",
      "{\"drafts\":null}",
      "{\"drafts\":{}}",
      "{\"drafts\":[]}",
      R"({"drafts":[{"id":"1","payload":P,"saved_at":"t"}]})",
      R"({"drafts":[{"id":"1","payload":P,"saved_at":"t"},{"id":5},7,null,)"
      R"(["2",P,"t"],["3",P],["4",P,"t",1],{"id":"6","payload":[null,"a",[],null,null,"s",null,)"
      R"(null,null,null,"x"],"saved_at":"t"}]})",
      R"({"drafts":[{"id":"1","payload":P,"saved_at":"t"}],"drafts":[{"id":"2","payload":P,"saved_at":"t"}]})",
      R"({"drafts":[{"id":"1","id":2,"payload":P,"saved_at":"t"},{"id":3,"id":"4","payload":P,"saved_at":"t"}]})",
      R"({"drafts":[{"\u0069d":"1","payload":{"fr\u006fm":"a","to":[],"subject":"s","subject":"t"},"saved_at":"t"}]})",
      R"({"drafts":[{"id":"1","payload":{"from":"a\/b\u0041\u00e9\ud83d\ude00\u001F\u001f\u0009\t","to":["\"",""],"subject":"s","cc":[],"bcc":null,"threadId":1,"x":{}},"saved_at":"t"}]})",
      R"({"drafts":[{"id":"1","payload":{"from":null,"to":[],"subject":"s"},"saved_at":"t"},)"
      R"({"id":"1","payload":{"from":"a","to":[1],"subject":"s"},"saved_at":"t"},)"
      R"({"id":"1","payload":{"from":"a","to":[],"subject":"s","cc":"x"},"saved_at":"t"},)"
      R"({"id":"1","payload":{"from":"a","to":[],"subject":"s","html_body":5},"saved_at":"t"},)"
      R"({"id":"1","payload":{"to":[],"subject":"s"},"saved_at":"t"},)"
      R"({"id":"1","payload":P,"saved_at":null},{"payload":P,"saved_at":"t"}]})",
      "\xEF\xBB\xBF{\"drafts\":[{\"id\":\"1\",\"payload\":P,\"saved_at\":\"t\"}]}",
      "{\"drafts\":[{\"id\":\"1\",\"payload\":P,\"saved_at\":\"t\"}]} x",
  };
  for (const char* text : texts) expect_same_reply(with_payload(text));
  // No file at all is answered as an empty list.
  EXPECT_EQ(draft_list_reply_from_text(std::nullopt), "[]");
}

// 20000 random texts, each one to three single-character replacements, insertions or deletions in
// a writer-style file. The alphabet holds JSON punctuation, escapes, digits, letters of literals,
// whitespace and some bytes above 0x7F. The fixed seed 777 makes any failure repeat on the next
// run.
TEST(DraftListReply, MutatedStoreFilesAgree) {
  const std::string base = with_payload(
      "{\n  \"drafts\": [\n    {\n      \"id\": \"1\",\n      \"payload\": {\n        \"bcc\": "
      "null,\n        \"cc\": [\n          \"c\"\n        ],\n        \"from\": \"a\\\"\\\\\\n\",\n"
      "        \"html_body\": \"<p>caf\xc3\xa9 \\u0001</p>\",\n        \"id\": \"1\",\n        "
      "\"subject\": \"s\",\n        \"to\": [\n          \"x\",\n          \"y\"\n        ]\n      "
      "},"
      "\n      \"saved_at\": \"t\"\n    },\n    [\"2\", P, \"t\"],\n    {\"id\": \"3\", "
      "\"payload\": [null, \"a\", [], null, null, \"s\", null, null, null, null, null], "
      "\"saved_at\": \"u\"}\n  ],\n  \"other\": [1, 2.5, true]\n}");
  expect_same_reply(base);
  std::mt19937 random(777);
  const char alphabet[] = "{}[]\",:\\u0123456789abcdefnlx \n\x80\xc3\xa9";
  for (int i = 0; i < 20000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // The base text is long and loses at most three characters, so its size is never zero here
      // and the modulo is defined.
      const std::size_t at = random() % text.size();
      // Leaves out the array's terminating NUL so it is never inserted.
      const char c = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
    }
    expect_same_reply(text);
    // Stops at the first mismatch so one fault does not print thousands of failures.
    if (HasFailure()) return;
  }
}

// 1000 nested brackets in an unrelated member make the quick reader decline. The record reader
// still answers, and since drafts is empty its reply is "[]".
TEST(DraftListReply, ExtremeNestingIsLeftToTheRecordReader) {
  const std::string deep =
      "{\"drafts\":[], \"x\":" + std::string(1000, '[') + std::string(1000, ']') + "}";
  EXPECT_FALSE(draft_list_reply_from_text(deep).has_value());
  EXPECT_EQ(reply_from_records(deep), "[]");
}

// Members and elements the reply does not need are stepped over, not
// built: what the reader holds follows what it returns, not the file.
TEST(DraftListReply, WideMembersAreSkippedNotBuilt) {
  // An array of 100,000 zeros: big enough that building it would show up in what the reader holds.
  std::string zeros = "[0";
  for (int i = 1; i < 100'000; ++i) zeros += ",0";
  zeros += "]";
  const std::string record = R"({"id":"1","payload":P,"saved_at":"t"})";
  struct Case {
    const char* name;
    std::string text;
    const char* reply;
  };
  const Case cases[] = {
      {"a top-level member", "{\"wide\":" + zeros + ",\"drafts\":[" + record + "]}", "one"},
      {"an earlier drafts list", "{\"drafts\":" + zeros + ",\"drafts\":[" + record + "]}", "one"},
      {"a member of a record",
       R"({"drafts":[{"id":"1","wide":)" + zeros + R"(,"payload":P,"saved_at":"t"}]})", "one"},
      {"a member of a payload",
       R"({"drafts":[{"id":"1","payload":{"from":"a","to":["b"],"subject":"s","wide":)" + zeros +
           R"(},"saved_at":"t"}]})",
       "one"},
      {"a list of texts that is not one",
       R"({"drafts":[{"id":"1","payload":{"from":"a","to":["b",)" + zeros.substr(1) +
           R"(,"subject":"s"},"saved_at":"t"}]})",
       "none"},
      {"elements past a record's three", R"({"drafts":[["1",P,"t",)" + zeros.substr(1) + "]}",
       "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = with_payload(c.text);
    std::size_t held = 0;
    // The third argument reports how much the reader held; staying under 50 for every case shows
    // the wide value was stepped over, not kept.
    const auto reply = draft_list_reply_from_text(text, 0, &held);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, reply_from_records(text));
    // Cases marked "none" must give "[]": numbers among the to texts fail that payload, and a
    // record array longer than three fails its length, so no draft is left.
    EXPECT_EQ(*reply == "[]", std::string_view(c.reply) == "none") << *reply;
    EXPECT_LT(held, 50u);
  }
}

}  // namespace
}  // namespace mirel
