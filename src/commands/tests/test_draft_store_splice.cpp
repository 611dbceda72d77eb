// The spliced save must write exactly what the whole-list save writes: it is
// taken only for files that the whole-list save would write back unchanged,
// and then gives the same bytes for every change.
#include <gtest/gtest.h>

#include <random>

#include "framework/plugins/store_file.h"
#include "src/commands/draft_store.h"
#include "src/commands/draft_store_splice.h"

namespace mirel {
namespace {

using kestrel::plugins::format_store_json;

OfflineDraftRecord record_of(std::string id, std::string body = "b") {
  OfflineDraftRecord record;
  record.id = id;
  record.saved_at = "2024-01-02T03:04:05+00:00";
  record.payload.id = std::move(id);
  record.payload.from = "a";
  record.payload.to = {"x", "y"};
  record.payload.subject = "s";
  record.payload.html_body = std::move(body);
  return record;
}

// What the whole-list path writes for `text` after `change`.
std::string whole_list_save(std::string_view text,
                            const std::function<void(std::vector<OfflineDraftRecord>&)>& change) {
  DraftStoreContent content = read_draft_store_content(text);
  change(content.records);
  return format_store_json(compose_draft_store(std::move(content)));
}

bool written_back_unchanged(std::string_view text) {
  if (!read_draft_store_content(text).read_whole) return false;
  return whole_list_save(text, [](auto&) {}) == text;
}

std::string file_of(const std::vector<OfflineDraftRecord>& records,
                    kestrel::Json others = kestrel::Json::object()) {
  DraftStoreContent content;
  content.others = std::move(others);
  content.records = records;
  return format_store_json(compose_draft_store(std::move(content)));
}

// Every change the commands make, spliced and whole, on one file.
void expect_same_saves(const std::string& text) {
  auto spans = read_draft_store_spans(text);
  ASSERT_TRUE(spans.has_value()) << text;
  for (const std::string id : {"a", "n", "a\"b", "zz", ""}) {
    SCOPED_TRACE("id " + id);
    const OfflineDraftRecord fresh = record_of(id, "new \"body\"\n");
    const std::string put = joined_store_text(
        splice_draft_store(*spans, {id, draft_record_store_text(OfflineDraftRecord(fresh))}));
    EXPECT_EQ(put, whole_list_save(
                       text, [&](auto& list) { put_draft(list, OfflineDraftRecord(fresh)); }));
    const std::string removed = joined_store_text(splice_draft_store(*spans, {id, std::nullopt}));
    EXPECT_EQ(removed, whole_list_save(text, [&](auto& list) { remove_drafts_with_id(list, id); }));
  }
}

TEST(DraftStoreSplice, OurOwnFilesAreSplicedAndGiveTheSameBytes) {
  const std::vector<std::vector<OfflineDraftRecord>> lists = {
      {},
      {record_of("a")},
      {record_of("a"), record_of("b"), record_of("a"), record_of("c")},
      {record_of("n"), record_of("a\"b", "é\t\x01 中 😀 / \x7f \\")},
  };
  const kestrel::Json others =
      kestrel::Json::parse(R"({"a": 1, "a b": [true, null, -2.5, {}], "z": {"k": "v\n", "": []}})");
  for (const auto& list : lists) {
    expect_same_saves(file_of(list));
    expect_same_saves(file_of(list, others));
  }
}

// Bodies of every length around the reader's 64-byte blocks, with escapes,
// multi-byte characters and control characters falling on their edges.
TEST(DraftStoreSplice, GeneratedBodiesAreSplicedAndGiveTheSameBytes) {
  const std::string_view pieces[] = {
      "\"", "\\", "\n", "\x01", "\x1f", "é", "中", "😀", "/", "\x7f", "plain text run ",
      "x",  "\t", "<p>"};
  std::mt19937 random(7);
  std::vector<OfflineDraftRecord> list;
  for (int i = 0; i < 60; ++i) {
    std::string body;
    const auto length = random() % 200;
    while (body.size() < length) body += pieces[random() % std::size(pieces)];
    list.push_back(record_of(i % 7 == 0 ? "a" : "r" + std::to_string(i), std::move(body)));
  }
  expect_same_saves(file_of(list));
}

// Any file the whole-list save would not write back byte for byte takes the
// whole-list path; the check must agree with it on every kind of difference.
TEST(DraftStoreSplice, OnlyFilesWrittenBackUnchangedAreSpliced) {
  const std::string good = file_of({record_of("a"), record_of("b")});
  auto edited = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::vector<std::string> files = {
      good,
      "{\n  \"drafts\": []\n}",
      "\xEF\xBB\xBF" + good,                                         // byte-order mark
      good + "\n",                                                   // final line break
      edited("  \"drafts\"", "  \"cfg\": 1.0,\n  \"drafts\""),       // float
      edited("  \"drafts\"", "  \"cfg\": 1e2,\n  \"drafts\""),       // not the shortest text
      edited("  \"drafts\"", "  \"cfg\": -0,\n  \"drafts\""),        //
      edited("  \"drafts\"", "  \"zz\": 1,\n  \"drafts\""),          // keys out of order
      edited("  \"drafts\"", "  \"drafts\": [],\n  \"drafts\""),     // a repeated key
      edited("  \"drafts\"", "  \"d\\u0072afts\""),                  // an escaped key
      edited("\"html_body\": \"b\"", "\"html_body\": \"\\/\""),      // an escape we never write
      edited("\"html_body\": \"b\"", "\"html_body\": \"\\u00e9\""),  //
      edited("\"html_body\": \"b\"", "\"html_body\": \"\\u001F\""),  //
      edited("\"html_body\": \"b\"", "\"html_body\": \"\\u001f\""),  // the one we do write
      edited("\"html_body\": \"b\"", "\"html_body\": null"),         //
      edited("\"html_body\": \"b\",\n", ""),                         // a member missing
      edited("\"bcc\": null,\n", "\"bcc\": null,\n        \"c\": 1,\n"),  // a member more
      edited("\"bcc\": null", "\"bcc\": [\n          \"q\"\n        ]"),  //
      edited("\"bcc\": null", "\"bcc\": []"),                             //
      edited("\"bcc\": null", "\"bcc\": 5"),                   // a value of the wrong kind
      edited("\"from\": \"a\"", "\"from\": null"),             //
      edited("\"subject\": \"s\"", "\"subject\": \"s\\\"\""),  //
      edited("\"id\": \"a\"", "\"id\": 3"),                    //
      edited("\"to\": [\n          \"x\",\n          \"y\"\n        ]", "\"to\": []"),
      edited("\"to\": [\n          \"x\",", "\"to\": [\n          1,"),  //
      edited(",\n    {", ", {"),                                         // other blanks
      edited("\"from\": \"a\"", "\"from\":\"a\""),                       //
      edited("\"from\": \"a\"", "\"from\":  \"a\""),                     //
      edited("\n  ]", "\n ]"),                                           //
      edited("\n  ]", "\n   ]"),                                         //
      edited("\n  ]", "  ]"),                                            //
      R"({"drafts":[]})",
      R"({"drafts":{}})",
      "{\n  \"other\": []\n}",  // no drafts: the save adds them
      "[]",
      "{\n  \"drafts\": [",
      "{\n  \"drafts\": [\n    [\n      \"a\"\n    ]\n  ]\n}",  // the array form of a record
      "{\n  \"drafts\": [\n    \"\xff\"\n  ]\n}",               // not UTF-8
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(testing::PrintToString(file));
    const bool spliced = read_draft_store_spans(file).has_value();
    EXPECT_EQ(spliced, written_back_unchanged(file));
    if (spliced) expect_same_saves(file);
  }
  // Not vacuous: some of them are spliced, most are not.
  EXPECT_TRUE(read_draft_store_spans(files[0]));
  EXPECT_TRUE(read_draft_store_spans(files[4]));
  EXPECT_TRUE(read_draft_store_spans(files[13]));
  EXPECT_FALSE(read_draft_store_spans(files[5]));
}

}  // namespace
}  // namespace mirel
