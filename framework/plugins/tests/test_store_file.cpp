// The store file: layout byte for byte, reading, atomic saving.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "framework/plugins/store_file.h"
#include "framework/testing/nested_json.h"
#include "framework/testing/temp_folder.h"

namespace kestrel::plugins {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Lists the names in a folder, sorted so the comparison with an expected list does not depend on
// the order the directory iterator yields them; used to show that no temporary or extra file is
// left behind.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One layout check: `what` labels the failure message, `value` is formatted and must give exactly
// `text`, and `text` must parse back to `value`.
struct LayoutCase {
  const char* what;
  Json value;
  std::string text;
};

TEST(StoreLayout, WritesTheLayoutByteForByte) {
  const LayoutCase cases[] = {
      {"empty store", Json::object(), "{}"},
      {"empty containers", Json{{"a", Json::array()}, {"b", Json::object()}},
       "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {"keys in byte order, literals and numbers",
       Json{{"b", true}, {"a", nullptr}, {"Z", false}, {"n", -12}, {"f", 1.5}, {"u", 7u}},
       "{\n  \"Z\": false,\n  \"a\": null,\n  \"b\": true,\n  \"f\": 1.5,\n  \"n\": -12,\n"
       "  \"u\": 7\n}"},
      {"nesting",
       Json{{"drafts", Json::array({Json{{"id", "x"}, {"to", Json::array({"a", "b"})}}})}},
       "{\n  \"drafts\": [\n    {\n      \"id\": \"x\",\n      \"to\": [\n        \"a\",\n"
       "        \"b\"\n      ]\n    }\n  ]\n}"},
      {"escapes", Json{{"s", std::string("q\" b\\ \b\t\n\f\r \x01\x1f\x7f /")}},
       "{\n  \"s\": \"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f\x7f /\"\n}"},
      {"non-ASCII unescaped", Json{{"é", "Grüße 日本 😀"}}, "{\n  \"é\": \"Grüße 日本 😀\"\n}"},
      {"invalid UTF-8 replaced",
       Json{{"s", std::string("a\xff"
                              "b")}},
       "{\n  \"s\": \"a\xEF\xBF\xBD"
       "b\"\n}"},
      {"array at top level", Json::array({1, Json::array()}), "[\n  1,\n  []\n]"},
  };
  // Each case is checked both ways: the writer must produce the text exactly, and the reader must
  // accept that text.
  for (const auto& c : cases) {
    EXPECT_EQ(format_store_json(c.value), c.text) << c.what;
    auto back = parse_store_json(c.text);
    ASSERT_TRUE(back.ok()) << c.what;
    // The replaced bytes no longer equal the invalid input, so for that case only the parse's
    // success is checked, not equality with the value.
    if (std::string(c.what) != "invalid UTF-8 replaced") {
      EXPECT_EQ(*back, c.value) << c.what;
    }
  }
}

// A value written on its own at its level is the same text as inside the
// whole store, so parts of a file can be written apart.
TEST(StoreLayout, AValueAtItsLevelIsItsTextInsideTheStore) {
  const Json record = {{"id", "x"}, {"to", Json::array({"a", Json::object()})}, {"n", {{"k", 1}}}};
  const std::string whole = format_store_json(Json{{"drafts", Json::array({record})}});
  // The text that comes before the first element of "drafts" puts that element at level 2 with
  // four spaces of indent, so append_store_json must indent its inner lines and closing brace to
  // match that level.
  std::string part = "{\n  \"drafts\": [\n    ";
  append_store_json(part, record, 2);
  part += "\n  ]\n}";
  EXPECT_EQ(part, whole);
  std::string top;
  // At level 0 the appended text must equal the whole-store formatting of the same record.
  append_store_json(top, record, 0);
  EXPECT_EQ(top, format_store_json(record));
}

// Duplicate keys do not fail the parse; the last one counts, inside nested objects too.
TEST(StoreLayout, LaterDuplicateKeyWins) {
  auto parsed = parse_store_json(R"({"a": 1, "b": {"x": 1, "x": 2}, "a": 3})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed, (Json{{"a", 3}, {"b", {{"x", 2}}}}));
}

// Both truncated and empty text are errors, not an empty store.
TEST(StoreLayout, RefusesTextThatIsNotJson) {
  EXPECT_FALSE(parse_store_json("{\"a\": ").ok());
  EXPECT_FALSE(parse_store_json("").ok());
}

// One bound of nesting for reading and writing: text and values up to 512
// levels pass, deeper ones are refused, however deep, without running out of
// stack. Brackets inside strings do not count.
TEST(StoreLayout, NestingIsBoundedAt512Levels) {
  // Gives depth nested arrays, e.g. depth 2 gives "[[]]".
  auto text_of_depth = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    bool ok;
  };
  // The enclosing object counts as a level: with 511 arrays inside it the depth is 512 and is
  // accepted, with 512 it is 513 and refused. The last case has an escaped quote inside the
  // string, so the string does not end there and the 1200 brackets after it are text, not nesting.
  const Case cases[] = {
      {text_of_depth(512), true},
      {text_of_depth(513), false},
      {text_of_depth(200000), false},
      {"{\"a\":" + text_of_depth(511) + "}", true},
      {"{\"a\":" + text_of_depth(512) + "}", false},
      {"[\"" + std::string(600, '[') + "\\\"" + std::string(600, '{') + "\"]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto parsed = parse_store_json(c.text);
    EXPECT_EQ(parsed.ok(), c.ok);
    // A refused parse checks the message only when refusal was expected; an unexpected refusal has
    // already failed the check above.
    if (!parsed) {
      if (!c.ok) {
        EXPECT_EQ(parsed.error(), "JSON nested deeper than 512 levels");
      }
      continue;
    }
    // Accepted text must also pass the value check and survive a write and re-read unchanged, so
    // the reader and the writer agree on one bound.
    EXPECT_TRUE(check_store_depth(*parsed).ok());
    EXPECT_EQ(*parse_store_json(format_store_json(*parsed)), *parsed);
  }

  // A value built deeper than any text that is read: refused by the check,
  // and the writer still does not go past the bound.
  Json deep = kestrel::testing::nested_arrays(100000);
  EXPECT_EQ(check_store_depth(deep).error(), "JSON nested deeper than 512 levels");
  const std::string written = format_store_json(deep);
  // The writer must not emit the innermost empty array; the test requires a null to appear
  // instead, showing that levels past the bound are cut off rather than written out.
  EXPECT_EQ(written.find("[]"), std::string::npos);
  EXPECT_NE(written.find("null"), std::string::npos);
  // 512 * 512 * 4 is 1,048,576 bytes. Writing all 100000 levels, with indentation growing at each
  // level, would go far beyond it.
  EXPECT_LT(written.size(), 512u * 512u * 4u);
}

TEST(StoreFileIo, MissingFileReadsAsNothing) {
  TempFolder dir;
  // A missing file is a success with no value, kept apart from a read that fails.
  auto bytes = read_file_bytes(dir / "absent.json");
  ASSERT_TRUE(bytes.ok());
  EXPECT_FALSE(bytes->has_value());
}

TEST(StoreFileIo, UnreadableFileGivesTheOsError) {
  TempFolder dir;
  // A folder in the store's place makes the read fail, and the error carries the system's message
  // and number.
  std::filesystem::create_directory(dir / "a-folder.json");
  auto bytes = read_file_bytes(dir / "a-folder.json");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "Is a directory (os error 21)");
}

TEST(StoreFileIo, AtomicSaveCreatesFoldersAndLeavesNoTemporaryFile) {
  TempFolder dir;
  const std::string path = dir / "deep/er/store.json";
  // The first save creates both missing parent folders; the second replaces the content of the
  // first.
  ASSERT_TRUE(write_file_atomically(path, "{}").ok());
  ASSERT_TRUE(write_file_atomically(path, "{\n  \"a\": 1\n}").ok());
  EXPECT_EQ(read_text(path), "{\n  \"a\": 1\n}");
  // A created folder gets only the owner's read, write and execute bits.
  EXPECT_EQ(std::filesystem::status(dir / "deep").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(entries_of(dir / "deep/er"), std::vector<std::string>{"store.json"});
}

// Content in parts, more of them than one system call takes, empty ones
// among them; and a large file read back whole.
TEST(StoreFileIo, AtomicSaveOfPartsAndReadOfALargeFile) {
  TempFolder dir;
  const std::string path = dir / "parts.json";
  std::vector<std::string> texts;
  // One part in three is empty (i % 3 == 0); the last part is 1 MiB, so reading it back also
  // covers a large file.
  for (int i = 0; i < 3000; ++i) texts.push_back(i % 3 == 0 ? "" : std::to_string(i) + ",");
  texts.push_back(std::string(1 << 20, 'x'));
  // The views point into texts, which must outlive the save.
  const std::vector<std::string_view> parts(texts.begin(), texts.end());
  ASSERT_TRUE(write_file_atomically(path, parts).ok());
  std::string joined;
  for (const auto& text : texts) joined += text;
  auto bytes = read_file_bytes(path);
  ASSERT_TRUE(bytes.ok() && bytes->has_value());
  EXPECT_EQ(**bytes, joined);
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"parts.json"});
  // An empty list of parts saves an empty file rather than failing.
  ASSERT_TRUE(write_file_atomically(path, std::span<const std::string_view>()).ok());
  EXPECT_EQ(read_text(path), "");
}

TEST(StoreFileIo, SaveIntoAFileInsteadOfAFolderFails) {
  TempFolder dir;
  // A file where the folder should be stops every user, root included.
  write_text(dir / "not-a-folder", "x");
  // The store's folder path runs through a regular file, so the save cannot create it.
  Status blocked = write_file_atomically(dir / "not-a-folder/store.json", "{}");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

TEST(StoreFileIo, SaveThatRunsOutOfSpaceKeepsTheOldContent) {
  TempFolder dir;
  const std::string path = dir / "store.json";
  write_text(path, "{\"old\": true}");
  // A file size limit makes the write fail part-way, as a full disk would,
  // for root too.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ turns going over the size limit into a failed write with an error, where the
  // default action would end the test process.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  // 4096 bytes is far below the 100000 the save needs, so the write stops part-way.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Status written = write_file_atomically(path, std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(read_text(path), "{\"old\": true}");
  // The partly written temporary file must be removed as well.
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"store.json"});
}

TEST(StoreFileIo, SaveIntoAReadOnlyFolderKeepsTheOldContent) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempFolder dir;
  const std::string path = dir / "store.json";
  write_text(path, "{\"old\": true}");
  // With read and execute only, no new file can be created in the folder, so the save cannot even
  // begin its temporary file.
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  Status written = write_file_atomically(path, "{}");
  // Write permission is put back before the checks, so that a failing ASSERT cannot skip it and
  // the temporary folder can still be removed.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Permission denied (os error 13)");
  EXPECT_EQ(read_text(path), "{\"old\": true}");
}

TEST(StoreFileIo, UnreadableBackupKeepsTheBytesBesideTheStore) {
  TempFolder dir;
  auto backup = write_unreadable_backup(dir / "store.json", "{broken");
  ASSERT_TRUE(backup.ok());
  // The copy sits beside the store, its name being the store's path followed by ".unreadable-".
  EXPECT_EQ(backup->rfind(dir / "store.json.unreadable-", 0), 0u) << *backup;
  EXPECT_EQ(backup->back(), 'Z');
  EXPECT_EQ(read_text(*backup), "{broken");
}

// Damage found again and again never fills the disk: the same bytes are
// kept once, and only the newest few copies stay.
TEST(StoreFileIo, UnreadableCopiesAreKeptOnceAndOnlyTheNewestFew) {
  TempFolder dir;
  const std::string store = dir / "store.json";
  auto first = write_unreadable_backup(store, "{broken 0");
  ASSERT_TRUE(first.ok());
  for (int again = 0; again < 3; ++again) {
    // Saving the same bytes again adds no file and gives back the path of the first copy.
    auto same = write_unreadable_backup(store, "{broken 0");
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(*same, *first);
  }
  EXPECT_EQ(entries_of(dir.path()).size(), 1u);

  // Three times as many different contents as are kept, so the pruning of older copies must happen
  // more than once.
  constexpr int kContents = 3 * static_cast<int>(kKeptUnreadableCopies);
  for (int n = 1; n < kContents; ++n) {
    ASSERT_TRUE(write_unreadable_backup(store, "{broken " + std::to_string(n)).ok());
  }
  std::vector<std::string> kept;
  for (const std::string& name : entries_of(dir.path())) {
    // Only backup copies exist; the store file itself is never created by these calls.
    ASSERT_TRUE(name.starts_with("store.json.unreadable-")) << name;
    kept.push_back(read_text(dir / name));
  }
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> newest;
  // The expected survivors are the last kKeptUnreadableCopies contents written, numbers kContents
  // - kKeptUnreadableCopies up to kContents - 1.
  for (int n = kContents - static_cast<int>(kKeptUnreadableCopies); n < kContents; ++n) {
    newest.push_back("{broken " + std::to_string(n));
  }
  EXPECT_EQ(kept, newest);
}

}  // namespace
}  // namespace kestrel::plugins
