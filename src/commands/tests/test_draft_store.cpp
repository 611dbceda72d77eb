// The draft store on real files in a private XDG data folder: the file's
// layout, other members, damaged files (kept aside, readable drafts kept),
// read failures, concurrent writers in one process and in two.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "framework/plugins/store.h"
#include "framework/testing/nested_json.h"
#include "src/commands/draft_store.h"
#include "src/commands/tests/child_process.h"
#include "src/commands/tests/draft_test_app.h"

namespace mirel {
namespace {

namespace fs = std::filesystem;
using draft_testing::draft_store_folder;
using draft_testing::draft_store_path;
using draft_testing::read_file;
using draft_testing::write_file;
using kestrel::Json;

// Every payload repeats the record's id and saved_at. The subject can be set so a test can tell a
// replaced record from the one it replaced.
OfflineDraftRecord record_of(std::string id, std::string subject = "s") {
  OfflineDraftRecord record;
  record.id = id;
  record.saved_at = "2024-01-02T03:04:05+00:00";
  record.payload.id = std::move(id);
  record.payload.from = "a";
  record.payload.to = {"b"};
  record.payload.subject = std::move(subject);
  record.payload.saved_at = record.saved_at;
  return record;
}

std::vector<std::string> ids_of(const std::vector<OfflineDraftRecord>& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.id);
  return ids;
}

// Full paths of the copies kept aside, found by the store file's name followed by ".unreadable-".
std::vector<std::string> backups() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(draft_store_folder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("offline-drafts.json.unreadable-")) found.push_back(entry.path());
  }
  return found;
}

class DraftStoreTest : public ::testing::Test {
 protected:
  // Each test starts with no store folder at all, so files left by other tests cannot leak in.
  void SetUp() override { fs::remove_all(draft_store_folder()); }
  kestrel::plugins::Stores stores{kestrel::Result<std::string>(draft_store_folder())};
};

// Reading with no file gives an empty list and creates nothing. The first write creates the folder
// and an object indented by two spaces, with no trailing newline.
TEST_F(DraftStoreTest, NoFileIsAnEmptyListAndTheFirstWriteMakesFolderAndFile) {
  auto records = read_draft_store(stores);
  ASSERT_TRUE(records.ok()) << records.error();
  EXPECT_TRUE(records->empty());
  EXPECT_FALSE(fs::exists(draft_store_folder()));
  ASSERT_TRUE(write_draft_store(stores, {}).ok());
  EXPECT_EQ(read_file(draft_store_path()), "{\n  \"drafts\": []\n}");
}

// The file form sorts payload keys alphabetically, unlike the fixed order of the compact reply.
// Arrays get one element per line, the tab is escaped, and 'é' and '/' are written as they are.
TEST_F(DraftStoreTest, OneDraftLayout) {
  OfflineDraftRecord record = record_of("x");
  record.payload.to = {"b", "c"};
  record.payload.html_body = "é\t/";
  ASSERT_TRUE(write_draft_store(stores, {record}).ok());
  EXPECT_EQ(read_file(draft_store_path()),
            "{\n"
            "  \"drafts\": [\n"
            "    {\n"
            "      \"id\": \"x\",\n"
            "      \"payload\": {\n"
            "        \"bcc\": null,\n"
            "        \"cc\": null,\n"
            "        \"from\": \"a\",\n"
            "        \"html_body\": \"é\\t/\",\n"
            "        \"id\": \"x\",\n"
            "        \"in_reply_to_email_id\": null,\n"
            "        \"saved_at\": \"2024-01-02T03:04:05+00:00\",\n"
            "        \"subject\": \"s\",\n"
            "        \"text_body\": null,\n"
            "        \"thread_id\": null,\n"
            "        \"to\": [\n"
            "          \"b\",\n"
            "          \"c\"\n"
            "        ]\n"
            "      },\n"
            "      \"saved_at\": \"2024-01-02T03:04:05+00:00\"\n"
            "    }\n"
            "  ]\n"
            "}");
  auto back = read_draft_store(stores);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, std::vector<OfflineDraftRecord>{record});
}

// With two drafts keys, only the later list is read. An update keeps the other members and their
// values, and because the earlier list is dropped, the original bytes are copied aside exactly
// once.
TEST_F(DraftStoreTest, OtherMembersStayAndTheLaterOfTwoKeysCounts) {
  const std::string two_keys =
      R"({"theme":{"dark":true},"drafts":[{"id":"0","payload":{"from":"a","to":[],)"
      R"("subject":"s"},"saved_at":"t"}],"drafts":[{"id":"1","payload":)"
      R"({"from":"a","to":[],"subject":"s"},"saved_at":"t"}],"n":[1,2.5]})";
  write_file(draft_store_path(), two_keys);
  auto records = read_draft_store(stores);
  ASSERT_TRUE(records.ok());
  EXPECT_EQ(ids_of(*records), std::vector<std::string>{"1"});
  ASSERT_TRUE(update_draft_store(stores, [](auto& list) {
                list.push_back(record_of("2"));
                return kestrel::Status();
              }).ok());
  Json file = Json::parse(*read_file(draft_store_path()));
  EXPECT_EQ(file["theme"], Json({{"dark", true}}));
  EXPECT_EQ(file["n"], Json::parse("[1,2.5]"));
  EXPECT_EQ(file["drafts"].size(), 2u);
  // The earlier list is left out, so the file is kept aside first.
  const auto kept = backups();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0]), two_keys);
}

// A damaged file's whole text and the ids that must still read from it, in order.
struct DamagedCase {
  const char* name;
  std::string content;
  std::vector<std::string> readable_ids;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedFileTest : public DraftStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

// Whatever reads is kept; the bytes are kept aside before the file is
// replaced, so nothing of the user's is lost.
TEST_P(DamagedFileTest, ReadableDraftsSurviveAndTheFileIsKeptAside) {
  write_file(draft_store_path(), GetParam().content);
  auto records = read_draft_store(stores);
  ASSERT_TRUE(records.ok()) << records.error();
  EXPECT_EQ(ids_of(*records), GetParam().readable_ids);
  // Reading alone must leave no backup; the copy is made only when a write replaces the file.
  EXPECT_TRUE(backups().empty()) << "reading alone writes nothing";

  ASSERT_TRUE(update_draft_store(stores, [](auto& list) {
                list.push_back(record_of("new"));
                return kestrel::Status();
              }).ok());
  // The update appends after whatever was salvaged, so the readable ids keep their order with
  // "new" at the end.
  std::vector<std::string> expected = GetParam().readable_ids;
  expected.push_back("new");
  auto after = read_draft_store(stores);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(ids_of(*after), expected);
  auto kept = backups();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0]), GetParam().content);

  // A file that reads whole is replaced without another copy.
  ASSERT_TRUE(write_draft_store(stores, *after).ok());
  EXPECT_EQ(backups().size(), 1u);
}

// A record that always reads, appended after damage to show that reading goes on past it.
constexpr const char* kGood =
    R"({"id":"ok","payload":{"from":"a","to":[],"subject":"s"},"saved_at":"t"})";

// The cases show that a bad record costs only itself. Invalid UTF-8 or a lone surrogate inside one
// subject, or numbers out of range in other members, hide no record. Bytes after the object are
// ignored. A member nested too deep is skipped. A file cut short keeps the complete records before
// the cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    testing::Values(
        DamagedCase{"not_json", "{\"drafts\": [", {}}, DamagedCase{"not_an_object", "[1,2]", {}},
        DamagedCase{"drafts_not_array", R"({"drafts":{"id":"x"}})", {}},
        DamagedCase{"one_bad_record",
                    R"({"drafts":[{"id":"a","payload":{"from":"a","to":[],"subject":"s"},)"
                    R"("saved_at":"t"},{"id":5},)"
                    R"({"id":"c","payload":{"from":"a","to":[],"subject":"s"},"saved_at":"t"}]})",
                    {"a", "c"}},
        DamagedCase{"invalid_utf8", "{\"drafts\":[\"\xff\"]}", {}},
        // One damaged draft or member hides nothing else.
        DamagedCase{"invalid_utf8_in_one_subject",
                    "{\"drafts\":[{\"id\":\"a\",\"payload\":{\"from\":\"a\",\"to\":[],"
                    "\"subject\":\"caf\xe9\"},\"saved_at\":\"t\"},"
                    "{\"id\":\"b\",\"payload\":{\"from\":\"a\",\"to\":[],\"subject\":\"s\"},"
                    "\"saved_at\":\"t\"}]}",
                    {"a", "b"}},
        DamagedCase{"lone_surrogate_escape",
                    R"({"drafts":[{"id":"a","payload":{"from":"a","to":[],"subject":"\ud800x"},)"
                    R"("saved_at":"t"},)" +
                        std::string(kGood) + "]}",
                    {"a", "ok"}},
        DamagedCase{"number_out_of_range",
                    R"({"size":1e999,"drafts":[{"id":"a","payload":{"from":"a","to":[],)"
                    R"("subject":"s","extra":-1e999},"saved_at":"t"},)" +
                        std::string(kGood) + "]}",
                    {"a", "ok"}},
        DamagedCase{"bytes_after_the_object",
                    R"({"drafts":[)" + std::string(kGood) + "]}\n}garbage\xff",
                    {"ok"}},
        DamagedCase{"member_nested_too_deep",
                    "{\"deep\":" + std::string(600, '[') + std::string(600, ']') +
                        R"(,"drafts":[)" + std::string(kGood) + "]}",
                    {"ok"}},
        DamagedCase{"cut_short_in_a_record",
                    R"({"drafts":[)" + std::string(kGood) + R"(,{"id":"c","payload":{"fr)",
                    {"ok"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One byte of damage to a file our writer wrote costs at most the record or
// member it stands in: reading picks up again at the next record or member
// line of the layout.
struct LayoutDamage {
  // Names the case; the name is also the test name.
  const char* name;
  // Changes the text the writer wrote in place, before it is written back.
  std::function<void(std::string&)> damage;
  // Ids that must still read, in order.
  std::vector<std::string> readable_ids;
  bool theme_kept = true;  // the member after the drafts
};

void PrintTo(const LayoutDamage& c, std::ostream* os) { *os << c.name; }

// Replaces the first `what` after the first `marker`.
std::function<void(std::string&)> replace_after(std::string marker, std::string what,
                                                std::string with) {
  return [=](std::string& text) {
    // Searches for what from where marker first occurs. A missing marker gives npos to the second
    // find, which also returns npos, so the assertion catches either miss.
    const size_t at = text.find(what, text.find(marker));
    ASSERT_NE(at, std::string::npos) << marker << " / " << what;
    text.replace(at, what.size(), with);
  };
}

// The bytes of `text` in UTF-16 (little-endian, with its byte-order mark),
// as a file of another program holds them.
std::string utf16(std::string_view text) {
  // Starts with the bytes FF FE and follows each input byte with a zero byte.
  std::string out = "\xFF\xFE";
  for (char c : text) out.append({c, '\0'});
  return out;
}

class LayoutDamageTest : public DraftStoreTest,
                         public ::testing::WithParamInterface<LayoutDamage> {};

TEST_P(LayoutDamageTest, EveryRecordThatReadsIsKept) {
  // Starting with members aa and theme makes the writer's sorted layout put one member before
  // drafts and one after it, so damage can be tested on both sides.
  write_file(draft_store_path(), R"({"aa":{"x":[1,{"y":2}]},"theme":{"dark":true}})");
  ASSERT_TRUE(write_draft_store(stores, {record_of("a", "sa"), record_of("b", "sb"),
                                         record_of("c", "sc"), record_of("d", "sd")})
                  .ok());
  // The four records are written one per block, so a byte of damage falls inside a single record's
  // lines.
  std::string text = *read_file(draft_store_path());
  GetParam().damage(text);
  write_file(draft_store_path(), text);

  auto records = read_draft_store(stores);
  ASSERT_TRUE(records.ok()) << records.error();
  EXPECT_EQ(ids_of(*records), GetParam().readable_ids);
  // Each subject must match its own id, so resuming after damage never mixes one record's fields
  // into another.
  for (const auto& record : *records) EXPECT_EQ(record.payload.subject, "s" + record.id);

  // The next save keeps them, and the damaged bytes beside the file.
  ASSERT_TRUE(put_draft_in_store(stores, [] { return record_of("new"); }).ok());
  std::vector<std::string> expected = GetParam().readable_ids;
  expected.push_back("new");
  EXPECT_EQ(ids_of(*read_draft_store(stores)), expected);
  const Json file = Json::parse(*read_file(draft_store_path()));
  // theme is lost only when the quote of its own key is gone; damage elsewhere must keep it.
  EXPECT_EQ(file.contains("theme"), GetParam().theme_kept);
  const auto kept = backups();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0]), text);
}

// Dropped quotes, colons or commas cost at most the record they fall in; damage in the drafts key,
// in the members around it, or in the first brace loses no record. Text from another program
// before the object, and CRLF line ends, are read past too.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutDamageTest,
    testing::Values(
        LayoutDamage{"quote_dropped_in_a_record",
                     replace_after("\"sb\"", "\"sb\"", "sb\""),
                     {"a", "c", "d"}},
        LayoutDamage{"comma_dropped_between_records",
                     replace_after("\"sa\"", "\n    },\n", "\n    }\n"),
                     {"a", "b", "c", "d"}},
        LayoutDamage{
            "colon_dropped_in_a_record", replace_after("\"id\": \"c\"", ":", ""), {"a", "b", "d"}},
        LayoutDamage{
            "null_cut_short", replace_after("\"id\": \"b\"", "null", "nul"), {"a", "c", "d"}},
        LayoutDamage{
            "first_brace_made_a_bracket", replace_after("{", "{", "["), {"a", "b", "c", "d"}},
        LayoutDamage{"quote_dropped_in_the_drafts_key",
                     replace_after("\"drafts\"", "\"drafts\"", "drafts\""),
                     {"a", "b", "c", "d"}},
        LayoutDamage{"colon_dropped_after_the_drafts_key",
                     replace_after("\"drafts\"", "\"drafts\":", "\"drafts\""),
                     {"a", "b", "c", "d"}},
        LayoutDamage{"quote_dropped_in_the_member_before",
                     replace_after("\"aa\"", "\"aa\"", "\"aa"),
                     {"a", "b", "c", "d"}},
        LayoutDamage{"comma_dropped_before_the_member_after",
                     replace_after("\"sd\"", "  ],", "  ]"),
                     {"a", "b", "c", "d"}},
        LayoutDamage{"quote_dropped_in_the_member_after",
                     replace_after("\"theme\"", "\"theme\"", "theme\""),
                     {"a", "b", "c", "d"},
                     /*theme_kept=*/false},
        LayoutDamage{"utf16_text_before_the_drafts",
                     replace_after("\"aa\": ", "{", utf16("[\"\xC3\xA9\",\n {\"x\": 1}]") + "{"),
                     {"a", "b", "c", "d"}},
        LayoutDamage{"comma_dropped_in_a_file_with_crlf_line_ends",
                     [](std::string& text) {
                       // Drops the comma first, then turns every line end into CRLF, so the resync
                       // must accept either line end.
                       replace_after("\"sa\"", "\n    },\n", "\n    }\n")(text);
                       // Steps two characters past each insertion, skipping the new '\r' and its
                       // '\n', so each line end gets exactly one '\r'.
                       for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;
                            at += 2) {
                         text.insert(at, 1, '\r');
                       }
                     },
                     {"a", "b", "c", "d"}},
        LayoutDamage{"utf16_file_at_the_start",
                     [](std::string& text) { text.insert(0, utf16("{\"a\":\n[1, 2]}\n")); },
                     {"a", "b", "c", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a page may store through the store plug-in, the draft store reads
// and writes again: one bound for the writer and the reader.
Json nested_objects(int depth) {
  Json value = Json::object();
  for (int level = 1; level < depth; ++level) value = Json{{"k", std::move(value)}};
  return value;
}

// The page store must refuse a value at kMaxJsonDepth, and must accept one a level less, which the
// draft store then reads and writes again. Three rounds of saves, through the shared Stores and
// through a fresh one standing for a restart, must make no backup, leave ids x and y (each put
// replaces), and keep the deep member unchanged.
TEST_F(DraftStoreTest, TheDeepestValueAPageMayStoreRoundTrips) {
  for (const auto& [depth, objects] :
       {std::pair{kestrel::kMaxJsonDepth - 1, false}, std::pair{kestrel::kMaxJsonDepth, false},
        std::pair{kestrel::kMaxJsonDepth - 1, true}, std::pair{kestrel::kMaxJsonDepth, true}}) {
    SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
    const Json deep = objects ? nested_objects(depth) : kestrel::testing::nested_arrays(depth);
    fs::remove_all(draft_store_folder());
    kestrel::plugins::Stores page_stores{kestrel::Result<std::string>(draft_store_folder())};
    // Opens the draft store's own file as a page resource, so the deep member lands in the same
    // file the draft store writes.
    auto rid = page_stores.load_resource(kDraftStoreFile, Json::object());
    ASSERT_TRUE(rid.ok());
    auto store = page_stores.resource(*rid);
    const auto set = store->set("deep", deep);
    if (depth == kestrel::kMaxJsonDepth) {
      EXPECT_FALSE(set.ok()) << "the file would nest deeper than the reader takes";
      continue;
    }
    ASSERT_TRUE(set.ok());
    ASSERT_TRUE(store->save().ok());
    for (int start = 0; start < 3; ++start) {
      ASSERT_TRUE(put_draft_in_store(stores, [] { return record_of("x"); }).ok());
      kestrel::plugins::Stores next_start{kestrel::Result<std::string>(draft_store_folder())};
      ASSERT_TRUE(put_draft_in_store(next_start, [] { return record_of("y"); }).ok());
    }
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(ids_of(*read_draft_store(stores)), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(Json::parse(*read_file(draft_store_path()))["deep"], deep);
  }
}

// A folder where the file should be makes reading and writing both fail with the system's text.
// Nothing is created inside the folder, so a failed read also stops the write.
TEST_F(DraftStoreTest, AFileThatCannotBeReadFailsAndNothingIsWritten) {
  // A folder in place of the file cannot be read, whoever runs the test.
  fs::create_directories(draft_store_path());
  auto records = read_draft_store(stores);
  ASSERT_FALSE(records.ok());
  EXPECT_EQ(records.error(), "Is a directory (os error 21)");
  auto written = write_draft_store(stores, {record_of("x")});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(draft_store_path()));
  EXPECT_TRUE(fs::is_empty(draft_store_path()));
}

// When the data folder cannot be found, reading and writing both pass its error text up as it is.
TEST_F(DraftStoreTest, UnknownDataFolder) {
  kestrel::plugins::Stores nowhere{kestrel::Result<std::string>(kestrel::fail("unknown path"))};
  auto records = read_draft_store(nowhere);
  ASSERT_FALSE(records.ok());
  EXPECT_EQ(records.error(), "unknown path");
  auto written = write_draft_store(nowhere, {});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "unknown path");
}

// The change empties the list but then fails, so the file must keep its exact bytes.
TEST_F(DraftStoreTest, AFailedChangeWritesNothing) {
  ASSERT_TRUE(write_draft_store(stores, {record_of("x")}).ok());
  const auto before = read_file(draft_store_path());
  auto failed = update_draft_store(stores, [](auto& list) {
    list.clear();
    return kestrel::Status(kestrel::fail("no"));
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no");
  EXPECT_EQ(read_file(draft_store_path()), before);
}

// The commands' saves (spliced into files in our own layout) end as the
// whole-list save does, on our files and on others, damaged ones included.
TEST_F(DraftStoreTest, CommandSavesEndAsTheWholeListSave) {
  // Our own layout holding a repeated id, so put and remove on "a" meet a duplicate.
  const std::string ours = [&] {
    EXPECT_TRUE(write_draft_store(stores, {record_of("a"), record_of("b"), record_of("a")}).ok());
    return *read_file(draft_store_path());
  }();
  struct Outcome {
    std::optional<std::string> file;
    std::size_t backups = 0;
    bool operator==(const Outcome&) const = default;
  };
  // Each run wipes the folder, writes the start text, saves, and records the file bytes plus the
  // number of copies kept aside, so two ways of saving can be compared.
  auto outcome_of = [&](const std::string& start, const std::function<kestrel::Status()>& save) {
    fs::remove_all(draft_store_folder());
    write_file(draft_store_path(), start);
    EXPECT_TRUE(save().ok());
    return Outcome{read_file(draft_store_path()), backups().size()};
  };
  // The three starts are our layout, a compact file from elsewhere, and a file cut short. For an
  // existing id and a new one, the command saves must give the same bytes and backup count as
  // update_draft_store doing the same change on the whole list.
  for (const std::string& start :
       {ours, std::string(R"({"drafts":[)") + kGood + "]}", std::string("{\"drafts\": [")}) {
    SCOPED_TRACE(start);
    for (const char* id : {"a", "new"}) {
      const Outcome put = outcome_of(start, [&] {
        return put_draft_in_store(stores, [&] { return record_of(id, "changed"); });
      });
      EXPECT_EQ(put, outcome_of(start, [&] {
                  return update_draft_store(stores, [&](auto& list) {
                    put_draft(list, record_of(id, "changed"));
                    return kestrel::Status();
                  });
                }));
      const Outcome removed =
          outcome_of(start, [&] { return remove_drafts_from_store(stores, id); });
      EXPECT_EQ(removed, outcome_of(start, [&] {
                  return update_draft_store(stores, [&](auto& list) {
                    remove_drafts_with_id(list, id);
                    return kestrel::Status();
                  });
                }));
    }
  }
}

// A save into a file changed since our last save (another program wrote it,
// here with the same size) must read it anew, not trust where the records
// stood: the record renamed outside is the one the save replaces.
TEST_F(DraftStoreTest, ASaveAfterAChangeFromOutsideReadsTheFileAnew) {
  // The whole-list write sets up our layout; the put of c1 after it is the spliced kind of save.
  ASSERT_TRUE(write_draft_store(stores, {record_of("a1"), record_of("b1")}).ok());
  ASSERT_TRUE(put_draft_in_store(stores, [] { return record_of("c1"); }).ok());  // spliced
  std::string text = *read_file(draft_store_path());
  // Changes each "b1" to "b2" in place, in the record id and in the payload's id, so the file
  // keeps its size.
  for (std::size_t at; (at = text.find("\"b1\"")) != std::string::npos;) text[at + 2] = '2';
  write_file(draft_store_path(), text);
  // Saving b2 must find and replace the record renamed outside, not append a fourth. The later
  // remove must also read the changed file.
  ASSERT_TRUE(put_draft_in_store(stores, [] { return record_of("b2", "new"); }).ok());
  std::vector<OfflineDraftRecord> expected = {record_of("a1"), record_of("b2", "new"),
                                              record_of("c1")};
  EXPECT_EQ(*read_draft_store(stores), expected);
  ASSERT_TRUE(remove_drafts_from_store(stores, "a1").ok());
  expected.erase(expected.begin());
  EXPECT_EQ(*read_draft_store(stores), expected);
}

// Only the first record with the id is replaced, and the later duplicate keeps its old subject.
// Ids are compared with case, so "A" is appended.
TEST(DraftList, PutReplacesTheFirstWithTheIdOrAppends) {
  std::vector<OfflineDraftRecord> list = {record_of("a"), record_of("b"), record_of("a")};
  put_draft(list, record_of("a", "new"));
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(list[0].payload.subject, "new");
  EXPECT_EQ(list[2].payload.subject, "s");
  put_draft(list, record_of("A"));
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"a", "b", "a", "A"}));
}

// An id that matches nothing leaves the list as it was. Every exact match is removed, and
// draft_payloads keeps the order of what remains.
TEST(DraftList, RemoveTakesEveryRecordWithTheExactId) {
  std::vector<OfflineDraftRecord> list = {record_of("a"), record_of("b"), record_of("a"),
                                          record_of("A")};
  remove_drafts_with_id(list, "c");
  EXPECT_EQ(list.size(), 4u);
  remove_drafts_with_id(list, "a");
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"b", "A"}));
  auto payloads = draft_payloads(std::move(list));
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[1].id, "A");
}

// Eight threads each save ten distinct ids through one shared Stores. Any lost update between a
// read and the following write would leave fewer than 80 records.
TEST_F(DraftStoreTest, EightThreadsSavingAtOnceLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto saved = update_draft_store(stores, [&](auto& list) {
          put_draft(list, record_of("t" + std::to_string(t) + "-" + std::to_string(i)));
          return kestrel::Status();
        });
        // Counted rather than asserted, since gtest assertions that stop a test are not made to
        // run off the main thread.
        if (!saved) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  auto records = read_draft_store(stores);
  ASSERT_TRUE(records.ok());
  std::set<std::string> ids;
  for (const auto& r : *records) ids.insert(r.id);
  EXPECT_EQ(records->size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kEach));
}

// Two processes each save 40 ids of their own into the same file at once. Every save must be
// answered "ok", and all 80 ids must be found afterwards, none lost between the processes.
TEST_F(DraftStoreTest, TwoProcessesSavingAtOnceLoseNothing) {
  constexpr int kEach = 40;
  draft_testing::ChildProcess first =
      draft_testing::ChildProcess::start({"first", std::to_string(kEach)});
  draft_testing::ChildProcess second =
      draft_testing::ChildProcess::start({"second", std::to_string(kEach)});
  const auto first_lines = first.read_all_lines();
  const auto second_lines = second.read_all_lines();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(first_lines.size(), static_cast<std::size_t>(kEach));
  EXPECT_EQ(second_lines.size(), static_cast<std::size_t>(kEach));
  for (const auto& line : first_lines) EXPECT_TRUE(line.starts_with("ok ")) << line;
  for (const auto& line : second_lines) EXPECT_TRUE(line.starts_with("ok ")) << line;

  auto records = read_draft_store(stores);
  ASSERT_TRUE(records.ok());
  std::set<std::string> ids;
  for (const auto& r : *records) ids.insert(r.id);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_TRUE(ids.contains("first-" + std::to_string(i)));
    EXPECT_TRUE(ids.contains("second-" + std::to_string(i)));
  }
  EXPECT_EQ(records->size(), static_cast<std::size_t>(2 * kEach));
}

}  // namespace
}  // namespace mirel
