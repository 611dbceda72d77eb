// The store file: its JSON layout, reading, atomic saving and the lock that
// serialises read-change-save sequences between threads and processes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"

namespace kestrel::plugins {

// The store layout: two blanks a level, ": " after keys, LF line ends, "{}"
// and "[]" for empty containers, only the quotation mark, the backslash and
// control characters escaped, object keys in byte order, no final line break.
// The value must pass check_store_depth: deeper arrays and objects are
// written as null.
std::string format_store_json(const Json& value);
// Appends `value` in the store layout as it stands `level` levels deep (its
// inner lines indented from there; no indent before its first line), so that
// a part of a store file can be written on its own.
void append_store_json(std::string& out, const Json& value, int level);

// A value nested deeper than kMaxJsonDepth fails with "JSON nested deeper
// than 512 levels"; nothing that deep is ever kept or written.
Status check_store_depth(const Json& value);

// Parses store text. A key that stands twice in one object: the later counts.
// Text nested deeper than kMaxJsonDepth fails.
Result<Json> parse_store_json(std::string_view text);

// Room that read_file_bytes leaves past the end of the string it gives.
inline constexpr std::size_t kStoreReadRoom = 64;
// The whole file, or nullopt when it does not exist. Other failures read
// "{} (os error {})".
Result<std::optional<std::string>> read_file_bytes(const std::string& path);

// Replaces `path` with `bytes` so that readers see either the old or the new
// content, never a part: a temporary file in the same folder, fsync, rename,
// fsync of the folder. The folder is created with its parents (mode 0700).
Status write_file_atomically(const std::string& path, std::string_view bytes);
// The same for content given as consecutive parts.
Status write_file_atomically(const std::string& path, std::span<const std::string_view> parts);

// Keeps bytes that could not be read as a store beside the store file, as
// "<store file>.unreadable-<UTC time>" (written atomically). Gives its path.
// Bytes that a copy holds already are not written again (that copy's path
// is given), and of the copies only the newest kKeptUnreadableCopies stay.
Result<std::string> write_unreadable_backup(const std::string& store_path, std::string_view bytes);
inline constexpr std::size_t kKeptUnreadableCopies = 3;

// Removes the temporary files of saves of `store_path` (and of its unreadable
// copies) last changed before `before`: what a save killed part-way leaves.
// Every save is made under the store's lock, so the holder of the lock
// removes those older than its hold; other files are never touched.
void remove_stale_temporaries(const std::string& store_path,
                              std::chrono::system_clock::time_point before);

// An exclusive lock on "<store file>.lock" (flock), which also holds between
// processes. Waits without polling for as long as the holders make progress
// (the store file changes) and gives a failure instead of a hang when the
// file stays unchanged for `wait` ("stayed locked", `stalled` set). Each seen
// change calls `on_progress`. A symbolic link at the lock file's place is
// refused, not followed. Unlocks when destroyed.
class StoreFileLock {
 public:
  static Result<StoreFileLock> acquire(const std::string& store_path,
                                       std::chrono::milliseconds wait,
                                       const std::function<void()>& on_progress = {},
                                       bool* stalled = nullptr);
  StoreFileLock(StoreFileLock&& other) noexcept;
  StoreFileLock& operator=(StoreFileLock&& other) noexcept;
  StoreFileLock(const StoreFileLock&) = delete;
  StoreFileLock& operator=(const StoreFileLock&) = delete;
  ~StoreFileLock();

  // When the lock was taken.
  std::chrono::system_clock::time_point acquired_at() const { return acquired_at_; }

 private:
  explicit StoreFileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::chrono::system_clock::time_point acquired_at_;
};

// How long a wait for the lock goes on while its holder makes no progress.
inline constexpr std::chrono::milliseconds kDefaultStoreLockWait{30000};

}  // namespace kestrel::plugins
