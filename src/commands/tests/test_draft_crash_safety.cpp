// The store file when things go wrong outside the program: a writer killed
// at random moments, and a data folder that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "framework/plugins/store.h"
#include "src/commands/draft_record.h"
#include "src/commands/draft_store.h"
#include "src/commands/tests/child_process.h"
#include "src/commands/tests/draft_test_app.h"

namespace mirel {
namespace {

namespace fs = std::filesystem;
using draft_testing::ChildProcess;
using draft_testing::draft_store_folder;
using draft_testing::draft_store_path;
using draft_testing::read_file;
using kestrel::Json;

// Ids in the "ok <id>" lines; every other line fails the test.
void collect_answers(const std::vector<std::string>& lines, std::set<std::string>& answered) {
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.starts_with("ok ")) << line;
    answered.insert(line.substr(3));
  }
}

bool has_backup() {
  for (const auto& entry : fs::directory_iterator(draft_store_folder())) {
    if (entry.path().filename().string().find(".unreadable-") != std::string::npos) return true;
  }
  return false;
}

class DraftCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    draft_testing::private_data_home();
    fs::remove_all(draft_store_folder());
  }
};

// The child saves without end and reports each answered save; it is killed
// at a random moment, mostly in the middle of a save. Afterwards the file
// must read whole and hold every draft whose save had been answered.
TEST_F(DraftCrashTest, KilledWriterNeverLeavesATornFileOrLosesAnAnsweredDraft) {
  std::mt19937 random(std::random_device{}());
  std::set<std::string> answered;
  for (int round = 0; round < 50; ++round) {
    ChildProcess child = ChildProcess::start({"round" + std::to_string(round), "forever"});
    std::vector<std::string> lines;
    const int answers_first = static_cast<int>(random() % 4);
    for (int i = 0; i < answers_first; ++i) {
      auto line = child.read_line();
      ASSERT_TRUE(line.has_value()) << "the writer ended early";
      lines.push_back(*line);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    child.kill_now();
    for (auto& line : child.read_all_lines()) lines.push_back(std::move(line));
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    collect_answers(lines, answered);

    auto bytes = read_file(draft_store_path());
    if (!bytes) {
      ASSERT_TRUE(answered.empty()) << "answered drafts but no file";
      continue;
    }
    auto store = kestrel::parse_json(*bytes);
    ASSERT_TRUE(store.has_value() && store->is_object()) << "torn file in round " << round;
    auto records = read_draft_record_list(std::move((*store)["drafts"]));
    ASSERT_TRUE(records.ok()) << records.error();
    std::set<std::string> stored;
    for (const auto& record : *records) stored.insert(record.id);
    for (const std::string& id : answered) EXPECT_TRUE(stored.contains(id)) << id << " was lost";
  }
  EXPECT_FALSE(answered.empty());
  EXPECT_FALSE(has_backup());
}

// Writing into a data folder that has become read-only fails with the
// system's text and leaves the file as it was. Run as root, the writer drops
// to an unprivileged user, for whom the folder's mode applies.
TEST_F(DraftCrashTest, ReadOnlyDataFolderGivesTheOsErrorAndKeepsTheFile) {
  fs::create_directories(draft_store_folder());
  if (geteuid() == 0) {
    // The unprivileged writer owns the application's folder, as a user would.
    fs::permissions(draft_testing::private_data_home(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(draft_store_folder().c_str(), 65534, 65534), 0);
  }
  ChildProcess seed = ChildProcess::start({"--as-nobody", "seed", "1"});
  auto seeded = seed.read_all_lines();
  ASSERT_EQ(seed.wait(), 0);
  ASSERT_EQ(seeded, std::vector<std::string>{"ok seed-0"});
  const auto before = read_file(draft_store_path());
  ASSERT_TRUE(before.has_value());

  fs::permissions(draft_store_folder(), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  ChildProcess writer = ChildProcess::start({"--as-nobody", "later", "1"});
  auto lines = writer.read_all_lines();
  EXPECT_EQ(writer.wait(), 0);
  fs::permissions(draft_store_folder(), fs::perms::owner_all);

  EXPECT_EQ(lines, std::vector<std::string>{"err Permission denied (os error 13)"});
  EXPECT_EQ(read_file(draft_store_path()), before);
}

}  // namespace
}  // namespace mirel
