// The line of one process's users of a store file's lock: served in the
// order they came, waiting for another process's holder as long as it makes
// progress, and giving up together when it makes none.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/plugins/store_file.h"
#include "framework/plugins/store_lock_queue.h"
#include "framework/testing/temp_folder.h"

namespace kestrel::plugins {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

// A child process that takes the store file's lock, says so through a
// pipe, then keeps it while `hold` runs; killed when the test ends.
class LockHolder {
 public:
  template <class Hold>
  LockHolder(const std::string& store_path, Hold hold) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      auto lock = StoreFileLock::acquire(store_path, 1000ms);
      const char byte = lock.ok() ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      hold();
      ::_exit(0);
    }
    char byte = 0;
    taken_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool taken() const { return taken_; }

 private:
  pid_t pid_ = -1;
  bool taken_ = false;
};

TEST(StoreLockQueue, ServesTheUsersOfOneProcessInTheOrderTheyCame) {
  TempFolder dir;
  const std::string path = dir / "s.json";
  StoreLockQueue queue(30s);
  auto first = std::make_optional(queue.acquire(path));
  ASSERT_TRUE(first->ok());

  constexpr int kUsers = 6;
  std::mutex served_mutex;
  std::vector<int> served;
  std::vector<std::thread> users;
  for (int u = 0; u < kUsers; ++u) {
    users.emplace_back([&, u] {
      auto hold = queue.acquire(path);
      std::lock_guard guard(served_mutex);
      served.push_back(hold.ok() ? u : -1);
    });
    // The next one comes only once this one stands in line.
    while (queue.in_line(path) != static_cast<std::size_t>(u + 2)) std::this_thread::yield();
  }
  first.reset();  // lets the line move
  for (auto& user : users) user.join();
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(queue.in_line(path), 0u);
}

TEST(StoreLockQueue, WaitsForAHolderThatKeepsSavingLongerThanTheStallLimit) {
  TempFolder dir;
  const std::string path = dir / "s.json";
  // The holder changes the file every 40 ms for three stall limits, then
  // lets go. It writes in place without syncing: a synced save can itself
  // take longer than a short limit on a disk that other tests keep busy, and
  // the limit leaves room for a holder that a loaded machine holds up.
  LockHolder holder(path, [&] {
    for (int i = 0; i < 150; ++i) {
      std::ofstream(path, std::ios::trunc) << "{\"n\": " << i << "}";
      std::this_thread::sleep_for(40ms);
    }
  });
  ASSERT_TRUE(holder.taken());
  StoreLockQueue queue(2000ms);
  auto hold = queue.acquire(path);
  ASSERT_TRUE(hold.ok()) << hold.error();
}

TEST(StoreLockQueue, AStalledHolderFailsTheFirstAndThoseInLineWithIt) {
  TempFolder dir;
  const std::string path = dir / "s.json";
  std::optional<LockHolder> holder(std::in_place, path, [] { ::pause(); });
  ASSERT_TRUE(holder->taken());
  StoreLockQueue queue(300ms);
  constexpr int kUsers = 4;
  std::vector<std::string> errors(kUsers);
  std::vector<std::thread> users;
  for (int u = 0; u < kUsers; ++u) {
    users.emplace_back([&, u] {
      auto hold = queue.acquire(path);
      errors[u] = hold.ok() ? "taken" : hold.error();
    });
  }
  for (auto& user : users) user.join();
  for (const std::string& error : errors) {
    EXPECT_EQ(error, "the store file " + path +
                         " stayed locked by another user for 300 ms; nothing was changed");
  }
  holder.reset();
  // Once the holder is gone the lock is free again; an earlier waiter that
  // gave up lets go of it as soon as it had it.
  auto hold = queue.acquire(path);
  EXPECT_TRUE(hold.ok());
}

}  // namespace
}  // namespace kestrel::plugins
