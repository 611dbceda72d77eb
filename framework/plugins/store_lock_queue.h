// The users of a store file's lock within one process, served in the order
// they came: only the first in line waits for the file lock itself, so no
// thread of the process can keep missing it while others take turns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/base/result.h"
#include "framework/plugins/store_file.h"

namespace kestrel::plugins {

class StoreLockQueue {
 public:
  // `stall_limit`: how long a user waits while the holder of the lock makes
  // no progress (see StoreFileLock::acquire).
  explicit StoreLockQueue(std::chrono::milliseconds stall_limit) : stall_limit_(stall_limit) {}
  StoreLockQueue(const StoreLockQueue&) = delete;
  StoreLockQueue& operator=(const StoreLockQueue&) = delete;

  // The lock of one store file, held; the next in line is served when it is
  // destroyed.
  class Hold {
   public:
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    std::chrono::system_clock::time_point acquired_at() const { return lock_.acquired_at(); }

   private:
    friend class StoreLockQueue;
    Hold(StoreLockQueue* queue, std::string path, uint64_t ticket, StoreFileLock lock)
        : queue_(queue), path_(std::move(path)), ticket_(ticket), lock_(std::move(lock)) {}
    StoreLockQueue* queue_;
    std::string path_;
    uint64_t ticket_;
    StoreFileLock lock_;
  };

  // Waits for this caller's turn, then for the file lock. Fails with the
  // "stayed locked" text when the holder makes no progress for the stall
  // limit; the users in line behind one that fails so give up with it.
  Result<Hold> acquire(const std::string& store_path);

  // How many users of the store file's lock there are: the holder and those
  // in line.
  std::size_t in_line(std::string_view store_path) const;

 private:
  // The users of one store file's lock, by ticket; the first one's turn.
  struct Line {
    std::deque<uint64_t> order;
    std::chrono::steady_clock::time_point progress_at;
    // While the first waits for the file lock, it judges the holder's
    // progress for all in line.
    bool first_waits_for_file = false;
    uint64_t failed_through = 0;  // users up to this ticket waited in vain
  };

  std::string stalled_text(const std::string& store_path) const;
  void leave(const std::string& store_path, uint64_t ticket, bool progress);

  std::chrono::milliseconds stall_limit_;
  mutable std::mutex mutex_;
  std::condition_variable turn_changed_;
  uint64_t next_ticket_ = 1;
  std::map<std::string, Line, std::less<>> lines_;
};

}  // namespace kestrel::plugins
