// Stores by name: locating files, loading, and the locked read-change-save
// between threads and between processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "framework/plugins/store.h"
#include "framework/testing/nested_json.h"
#include "framework/testing/temp_folder.h"

namespace kestrel::plugins {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// path_of joins a relative name under the data folder; a name may start with dots, but no ".."
// part may climb out.
TEST(StoreNames, PathsStayInsideTheDataFolder) {
  Stores stores(std::string("/data/app"));
  EXPECT_EQ(*stores.path_of("offline-drafts.json"), "/data/app/offline-drafts.json");
  EXPECT_EQ(*stores.path_of("sub/s.json"), "/data/app/sub/s.json");
  EXPECT_EQ(*stores.path_of("..x.json"), "/data/app/..x.json");
  // Refused: climbing with "..", absolute names, the empty name and a name ending in "/".
  for (const char* name : {"../x.json", "a/../../x.json", "..", "a/..", "/etc/passwd", "", "a/"}) {
    EXPECT_FALSE(stores.path_of(name).ok()) << name;
  }
  // Climbing and absolute names get different messages.
  EXPECT_NE(stores.path_of("../x.json").error().find("data folder"), std::string::npos);
  EXPECT_NE(stores.path_of("/x.json").error().find("absolute"), std::string::npos);
}

TEST(StoreNames, UnknownDataFolder) {
  // A Stores made from a failure answers every call with the same "unknown path" error.
  Stores stores(fail("no home"));
  EXPECT_EQ(stores.path_of("s.json").error(), "unknown path");
  EXPECT_EQ(stores.load("s.json").error(), "unknown path");
  EXPECT_EQ(stores.save("s.json", Json::object()).error(), "unknown path");
}

TEST(StoreLoadSave, MissingFileIsAnEmptyStoreAndSaveWritesTheLayout) {
  TempFolder dir;
  Stores stores(dir / "app");
  // A missing file loads as an empty object.
  EXPECT_EQ(*stores.load("s.json"), Json::object());
  ASSERT_TRUE(stores.save("s.json", Json{{"drafts", Json::array()}}).ok());
  // Saved with two-space indentation and no final newline.
  EXPECT_EQ(read_text(dir / "app/s.json"), "{\n  \"drafts\": []\n}");
  EXPECT_EQ(*stores.load("s.json"), (Json{{"drafts", Json::array()}}));
}

TEST(StoreLoadSave, FileThatIsNoObjectFailsToLoad) {
  TempFolder dir;
  Stores stores(dir.path());
  // The top level must be an object; an array and broken text both fail.
  write_text(dir / "a.json", "[1]");
  write_text(dir / "b.json", "{nope");
  EXPECT_FALSE(stores.load("a.json").ok());
  EXPECT_FALSE(stores.load("b.json").ok());
}

// Adds one number to the "n" list of the store, under the lock.
Status append_number(const Stores& stores, int number) {
  // Reads, changes and writes under the store's lock, so concurrent appends cannot overwrite each
  // other.
  return stores.update_locked("count.json", [number](LockedStoreFile& file) -> Status {
    // object() parses the file, gives an empty object when the file is missing, and fails on text
    // that is no store.
    auto store = file.object();
    if (!store) return fail(std::move(store).error());
    (*store)["n"].push_back(number);
    // Writing and then returning success is what saves; ChangeSeesRawBytesAndMayDecline shows the
    // other outcomes.
    file.write(std::move(*store));
    return {};
  });
}

TEST(StoreLocked, EightThreadsLoseNoChange) {
  TempFolder dir;
  Stores stores(dir.path());
  // 8 threads of 25 appends must leave 200 numbers; a lost update would leave fewer.
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (!append_number(stores, t * 1000 + i).ok()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(stores.load("count.json")->at("n").size(), size_t{kThreads * kEach});
}

TEST(StoreLocked, TwoProcessesLoseNoChange) {
  TempFolder dir;
  constexpr int kEach = 100;
  // Both processes run the rest of the test; each builds its own Stores after the fork and they
  // share only the file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  Stores stores(dir.path());
  // The child's numbers start at 100000 so the two ranges never meet.
  const int base = child == 0 ? 100000 : 0;
  bool all_ok = true;
  for (int i = 0; i < kEach; ++i) all_ok = append_number(stores, base + i).ok() && all_ok;
  // _exit ends the child without running gtest's or any atexit teardown, so it reports only
  // through its status.
  if (child == 0) ::_exit(all_ok ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(all_ok);
  // 100 appends from each process give 200 numbers.
  EXPECT_EQ(stores.load("count.json")->at("n").size(), size_t{2 * kEach});
}

TEST(StoreLocked, HungHolderOfTheLockGivesAFailure) {
  TempFolder dir;
  int ready[2];
  // The pipe lets the parent wait until the child holds the lock.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child takes the lock itself, with a one-second bound, and reports 'y' or 'n' on the
    // pipe.
    auto lock = StoreFileLock::acquire(dir / "count.json", std::chrono::milliseconds(1000));
    char byte = lock.ok() ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::pause();  // holds the lock until killed
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  // A 200 ms lock bound makes the wait give up quickly.
  Stores stores(dir.path(), std::chrono::milliseconds(200));
  bool called = false;
  // The change is never called while another process holds the lock.
  Status status = stores.update_locked("count.json", [&](LockedStoreFile&) -> Status {
    called = true;
    return {};
  });
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The child is killed and reaped before these checks, so a failing assertion cannot leave it
  // running.
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(called);
  // The message mentions "locked".
  EXPECT_NE(status.error().find("locked"), std::string::npos) << status.error();
  // Once the holder is gone the lock is free again.
  EXPECT_TRUE(append_number(stores, 1).ok());
}

TEST(StoreLocked, ChangeSeesRawBytesAndMayDecline) {
  TempFolder dir;
  Stores stores(dir.path());
  write_text(dir / "s.json", "{broken");
  std::optional<std::string> seen;
  Status status = stores.update_locked("s.json", [&](LockedStoreFile& file) -> Status {
    // bytes() gives the raw text even when it is not valid JSON.
    seen = file.bytes();
    EXPECT_FALSE(file.object().ok());
    return {};  // declines: nothing written
  });
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(seen, "{broken");
  // The file is unchanged.
  EXPECT_EQ(read_text(dir / "s.json"), "{broken");

  Status refused = stores.update_locked("s.json", [](LockedStoreFile& file) -> Status {
    file.write(Json{{"a", 1}});
    // A failure returned after write discards the write and becomes the call's error.
    return fail("changed my mind");
  });
  EXPECT_EQ(refused.error(), "changed my mind");
  EXPECT_EQ(read_text(dir / "s.json"), "{broken");

  bool missing_seen = false;
  ASSERT_TRUE(stores
                  .update_locked("new.json",
                                 [&](LockedStoreFile& file) -> Status {
                                   // exists() is false for a missing file; object() then gives an
                                   // empty object, saved as "{}".
                                   missing_seen = !file.exists();
                                   file.write(*file.object());
                                   return {};
                                 })
                  .ok());
  EXPECT_TRUE(missing_seen);
  EXPECT_EQ(read_text(dir / "new.json"), "{}");
}

// Text in the layout is saved as it stands, whole or in parts that view the
// old bytes; the last of write, write_text and decline counts.
TEST(StoreLocked, ChangeMayGiveTheNewTextItself) {
  TempFolder dir;
  Stores stores(dir.path());
  write_text(dir / "s.json", "{\n  \"a\": 1\n}");
  ASSERT_TRUE(stores
                  .update_locked("s.json",
                                 [](LockedStoreFile& file) -> Status {
                                   // The old text ends with "\n}", so cutting two bytes splits
                                   // just before it.
                                   const std::string_view old = *file.bytes();
                                   std::vector<StoreTextPart> parts;
                                   // Parts one and three view the old bytes and part two owns its
                                   // text; for the old text shown they are "{\n  \"a\": 1", ",\n
                                   // \"b\": 2" and "\n}".
                                   parts.emplace_back(old.substr(0, old.size() - 2));
                                   parts.emplace_back(std::string(",\n  \"b\": 2"));
                                   parts.emplace_back(old.substr(old.size() - 2));
                                   file.write_text_parts(std::move(parts));
                                   return {};
                                 })
                  .ok());
  EXPECT_EQ(read_text(dir / "s.json"), "{\n  \"a\": 1,\n  \"b\": 2\n}");

  ASSERT_TRUE(stores
                  .update_locked("s.json",
                                 [](LockedStoreFile& file) -> Status {
                                   file.write(Json{{"c", 3}});
                                   // write_text after write wins: that text is saved unchanged.
                                   file.write_text("{}");
                                   return {};
                                 })
                  .ok());
  EXPECT_EQ(read_text(dir / "s.json"), "{}");
  ASSERT_TRUE(stores
                  .update_locked("s.json",
                                 [](LockedStoreFile& file) -> Status {
                                   file.write_text("{\n  \"d\": 4\n}");
                                   // write after write_text wins and is laid out in the usual
                                   // format.
                                   file.write(Json{{"c", 3}});
                                   return {};
                                 })
                  .ok());
  EXPECT_EQ(read_text(dir / "s.json"), "{\n  \"c\": 3\n}");
  ASSERT_TRUE(stores
                  .update_locked("s.json",
                                 [](LockedStoreFile& file) -> Status {
                                   file.write_text("{}");
                                   // decline after write_text keeps the file as it was.
                                   file.decline();
                                   return {};
                                 })
                  .ok());
  EXPECT_EQ(read_text(dir / "s.json"), "{\n  \"c\": 3\n}");
}

// What a writer notes with its text comes back to the next change of the
// file only while the file still holds exactly that text.
TEST(StoreLocked, TheNoteOfTheLastSaveComesBackWhileTheFileIsUnchanged) {
  TempFolder dir;
  Stores stores(dir.path());
  // Runs a change that writes nothing and returns the note it found, if any.
  auto note_seen = [&] {
    std::optional<int> seen;
    EXPECT_TRUE(stores
                    .update_locked("s.json",
                                   [&](LockedStoreFile& file) -> Status {
                                     if (file.note() != nullptr)
                                       seen = std::any_cast<int>(*file.note());
                                     return {};
                                   })
                    .ok());
    return seen;
  };
  // Saves "{\n  \"a\": " + text + "\n}" with the note attached.
  auto save_noted = [&](std::string text, int note) {
    ASSERT_TRUE(stores
                    .update_locked("s.json",
                                   [&](LockedStoreFile& file) -> Status {
                                     std::vector<StoreTextPart> parts;
                                     parts.emplace_back(std::string_view("{\n  \"a\": "));
                                     parts.emplace_back(std::move(text));
                                     parts.emplace_back(std::string_view("\n}"));
                                     file.write_text_parts(std::move(parts), note);
                                     return {};
                                   })
                    .ok());
  };
  EXPECT_EQ(note_seen(), std::nullopt);  // no file
  save_noted("1", 7);
  EXPECT_EQ(note_seen(), 7);
  EXPECT_EQ(note_seen(), 7);                       // a change that writes nothing keeps it
  // Same length as the noted text but different bytes, so the content is compared, not only the
  // size.
  write_text(dir / "s.json", "{\n  \"a\": 2\n}");  // the same size, other bytes
  EXPECT_EQ(note_seen(), std::nullopt);
  save_noted("3", 8);
  // save() writes the noted bytes again; the note comes back because the text still matches.
  ASSERT_TRUE(stores.save("s.json", Json{{"a", 3}}).ok());  // the same bytes again, but unnoted
  EXPECT_EQ(note_seen(), 8);
  ASSERT_TRUE(stores
                  .update_locked("s.json",
                                 [](LockedStoreFile& file) -> Status {
                                   file.write(Json{{"a", 3}});
                                   return {};
                                 })
                  .ok());
  EXPECT_EQ(note_seen(), std::nullopt);  // a save without a note forgets it
  // A second Stores on the same folder sees no note; a note stays with the Stores that wrote it.
  EXPECT_EQ(Stores(dir.path())
                .update_locked("s.json",
                               [](LockedStoreFile& file) -> Status {
                                 return file.note() == nullptr
                                            ? Status()
                                            : fail("another Stores sees the note");
                               })
                .ok(),
            true);
}

TEST(PageStores, ResourceIdsAndDefaults) {
  TempFolder dir;
  Stores stores(dir.path());
  write_text(dir / "a.json", R"({"k": 1})");
  // load_resource registers a store by name and returns its id; the default applies when the file
  // is missing.
  auto a = stores.load_resource("a.json", Json{{"d", 0}});
  auto b = stores.load_resource("b.json", Json{{"d", 0}});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  // The same name gives the same id again, whatever default is passed.
  EXPECT_EQ(*stores.load_resource("a.json", Json::object()), *a);
  EXPECT_EQ(stores.resource_of("b.json"), *b);
  // A name never loaded has no id.
  EXPECT_EQ(stores.resource_of("c.json"), std::nullopt);

  auto store_a = stores.resource(*a);
  auto store_b = stores.resource(*b);
  EXPECT_EQ(store_a->snapshot(), (Json{{"k", 1}}));
  EXPECT_EQ(store_b->snapshot(), (Json{{"d", 0}}));
  // set adds a key; erase reports whether the key was there.
  ASSERT_TRUE(store_b->set("x", "y").ok());
  EXPECT_TRUE(store_b->erase("d"));
  EXPECT_FALSE(store_b->erase("d"));
  // Saving writes only what the store holds now.
  ASSERT_TRUE(store_b->save().ok());
  EXPECT_EQ(read_text(dir / "b.json"), "{\n  \"x\": \"y\"\n}");
  // reset goes back to the default without touching the file; reload reads the file again.
  store_b->reset();
  EXPECT_EQ(store_b->snapshot(), (Json{{"d", 0}}));
  ASSERT_TRUE(store_b->reload().ok());
  EXPECT_EQ(store_b->snapshot(), (Json{{"x", "y"}}));
  // An unknown id gives nullptr.
  EXPECT_EQ(stores.resource(9999), nullptr);
}

namespace fs = std::filesystem;

// Symbolic links in the data folder: a folder link must not lead outside,
// and a link at the store file or at its lock file is never followed to
// create or change another file.
TEST(StoreNames, SymbolicLinksAreJudgedWhereTheyLead) {
  TempFolder dir;
  // Inside data: a real folder "inside", and links "out" to a folder outside, "in" to "inside" and
  // "dangling" to a folder that does not exist.
  const std::string data = dir / "app";
  fs::create_directories(data + "/inside");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", data + "/out");
  fs::create_directory_symlink(data + "/inside", data + "/in");
  fs::create_directory_symlink(dir / "missing", data + "/dangling");
  Stores stores(data);

  struct Case {
    const char* name;
    bool ok;
  };
  // A link is judged by its target: "in" and a new subfolder of "inside" stay inside; "out",
  // climbing to it after "in", and the dangling link are refused.
  for (const Case c : {Case{"in/s.json", true}, Case{"inside/new/s.json", true},
                       Case{"out/s.json", false}, Case{"out/deeper/s.json", false},
                       Case{"in/../out/s.json", false}, Case{"dangling/s.json", false}}) {
    SCOPED_TRACE(c.name);
    auto path = stores.path_of(c.name);
    EXPECT_EQ(path.ok(), c.ok);
    if (!c.ok) {
      EXPECT_NE(path.error().find("leaves the application's data folder"), std::string::npos);
    }
    // The save agrees with path_of in each case.
    EXPECT_EQ(stores.save(c.name, Json{{"k", 1}}).ok(), c.ok);
  }
  // No refused save created anything outside or at the dangling target.
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // Written through "in/s.json", since "inside/new/s.json" lands one folder deeper.
  EXPECT_EQ(read_text(data + "/inside/s.json"), "{\n  \"k\": 1\n}");

  // The store file a link to a file outside: the save replaces the link.
  write_text(dir / "outside/victim.json", "{}");
  fs::create_symlink(dir / "outside/victim.json", data + "/linked.json");
  // The save replaces the link with a regular file; the file it pointed to keeps "{}".
  ASSERT_TRUE(stores.save("linked.json", Json{{"k", 2}}).ok());
  EXPECT_FALSE(fs::is_symlink(data + "/linked.json"));
  EXPECT_EQ(read_text(dir / "outside/victim.json"), "{}");

  // The lock file a link to a place outside: refused, nothing made there.
  fs::create_symlink(dir / "outside/made-by-lock", data + "/locked.json.lock");
  // The lock file "<name>.lock" is a link to outside, so the save fails before writing anything.
  Status saved = stores.save("locked.json", Json{{"k", 3}});
  EXPECT_FALSE(saved.ok());
  EXPECT_FALSE(fs::exists(dir / "outside/made-by-lock"));
  EXPECT_FALSE(fs::exists(data + "/locked.json"));
}

// What a save killed part-way leaves beside the store is removed by the next
// save; nothing else is touched.
TEST(StoreLoadSave, NextSaveRemovesTemporariesOfKilledSaves) {
  TempFolder dir;
  Stores stores(dir.path());
  // Files older than an hour count as left by earlier saves.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto plant = [&](const std::string& name, bool old = true) {
    write_text(dir / name, "partial");
    if (old) fs::last_write_time(dir / name, old_time);
  };
  // "." + store name + ".tmp-" + six letters or digits, here once with an extra part before
  // ".tmp-"; both are removed.
  const std::vector<std::string> stale = {".s.json.tmp-Ab3xYz",
                                          ".s.json.unreadable-20250102T030405.123456Z.tmp-q1W2e3"};
  for (const auto& name : stale) plant(name);
  // Kept: another store's name, no leading dot, five or seven characters, a non-alphanumeric
  // character, or another infix.
  const std::vector<std::string> others = {".t.json.tmp-Ab3xYz",  "s.json.tmp-Ab3xYz",
                                           ".s.json.tmp-Ab3xY",   ".s.json.tmp-Ab3xY!",
                                           ".s.json.tmp-Ab3xYzz", ".s.json.other.tmp-Ab3xYz"};
  for (const auto& name : others) plant(name);
  // Given a time an hour ahead, it counts as newer than the lock and is kept.
  plant(".s.json.tmp-N3wer1", /*old=*/false);  // changed after the lock was taken
  fs::last_write_time(dir / ".s.json.tmp-N3wer1",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  // A link of the same pattern is not ours: neither it nor its target goes.
  write_text(dir / "target", "keep");
  // A link with a matching name is kept, and its target stays untouched.
  fs::create_symlink(dir / "target", dir / ".s.json.tmp-L1nk00");

  ASSERT_TRUE(stores.save("s.json", Json::object()).ok());
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::exists(dir / ".s.json.tmp-N3wer1"));
  EXPECT_TRUE(fs::is_symlink(dir / ".s.json.tmp-L1nk00"));
  EXPECT_EQ(read_text(dir / "target"), "keep");

  // The locked read-change-save removes them too, only when it writes.
  plant(".s.json.tmp-Ab3xYz");
  // A change that writes nothing removes no temporaries.
  ASSERT_TRUE(stores.update_locked("s.json", [](LockedStoreFile&) { return Status(); }).ok());
  EXPECT_TRUE(fs::exists(dir / ".s.json.tmp-Ab3xYz"));
  ASSERT_TRUE(stores
                  .update_locked("s.json",
                                 [](LockedStoreFile& file) {
                                   file.write(Json{{"k", 1}});
                                   return Status();
                                 })
                  .ok());
  EXPECT_FALSE(fs::exists(dir / ".s.json.tmp-Ab3xYz"));
}

// A value nested deeper than the bound is refused and nothing is written;
// a file holding one does not load.
TEST(StoreLoadSave, ValuesNestedTooDeepAreRefused) {
  TempFolder dir;
  Stores stores(dir.path());
  // 512 is the deepest value accepted; 513 and 45000 exceed the bound.
  for (const int depth : {512, 513, 45000}) {
    SCOPED_TRACE(depth);
    Json store = Json::object();
    store["v"] = kestrel::testing::nested_arrays(depth - 1);  // the store object is one level more
    Status saved = stores.save("s.json", store);
    // Each refused save leaves the file with the last accepted value.
    EXPECT_EQ(saved.ok(), depth <= 512);
    if (!saved) {
      EXPECT_EQ(saved.error(), "JSON nested deeper than 512 levels");
    }

    // A page store refuses the same value and does not keep it.
    Store page_store(dir / "p.json", Json::object(), Json::object());
    Status set = page_store.set("v", kestrel::testing::nested_arrays(depth - 1));
    EXPECT_EQ(set.ok(), depth <= 512);
    EXPECT_EQ(page_store.has("v"), depth <= 512);
  }
  // After the loop the file still holds the 512-level store, whose "v" has 511 levels.
  EXPECT_EQ(stores.load("s.json")->at("v"), kestrel::testing::nested_arrays(511));

  // The object plus 513 arrays is deeper than 512, so loading fails with that message inside a
  // longer error.
  write_text(dir / "deep.json", "{\"v\":" + std::string(513, '[') + std::string(513, ']') + "}");
  auto loaded = stores.load("deep.json");
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find("JSON nested deeper than 512 levels"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::plugins
