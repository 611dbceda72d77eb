// Reading, atomic saving and locking of store files.
#include "framework/plugins/store_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "framework/plugins/os_error.h"
#include "framework/plugins/store_lock_wait.h"

namespace kestrel::plugins {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the error of close (a late write error shows here).
  int close_checked() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p; the folders it makes get mode 0700.
Status make_folders(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(os_error_text(ENOTDIR));
  }
  if (errno != ENOENT) return fail(os_error_text(errno));
  const std::string parent = folder_of(folder);
  if (parent != folder) {
    if (Status made = make_folders(parent); !made) return made;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  return {};
}

// Writes the parts one after the other, as many as the system takes in one
// call at a time.
int write_all(int fd, std::span<const std::string_view> parts) {
  std::vector<iovec> pending;
  pending.reserve(parts.size());
  for (std::string_view part : parts) {
    if (!part.empty()) pending.push_back({const_cast<char*>(part.data()), part.size()});
  }
  size_t first = 0;
  while (first < pending.size()) {
    const int count = static_cast<int>(std::min<size_t>(pending.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, pending.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Step over what was written; a part written in part stays, shortened.
    while (n > 0) {
      iovec& part = pending[first];
      const size_t taken = std::min(part.iov_len, static_cast<size_t>(n));
      part.iov_base = static_cast<char*>(part.iov_base) + taken;
      part.iov_len -= taken;
      n -= static_cast<ssize_t>(taken);
      if (part.iov_len == 0) ++first;
    }
  }
  return 0;
}

int fsync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  FileDescriptor dir(fd);
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

// "20250102T030405.123456Z"
std::string utc_stamp() {
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%06lldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long long>(micros % 1000000));
  return text;
}

}  // namespace

Result<std::optional<std::string>> read_file_bytes(const std::string& path) {
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(os_error_text(errno));
  }
  FileDescriptor fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  // Read straight into the string: the size from fstat, and more room
  // should the file grow while it is read. The room left past the end stays
  // with the string, for a JSON reader's padding.
  std::string bytes;
  size_t used = 0;
  bytes.resize(static_cast<size_t>(st.st_size) + kStoreReadRoom);
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (bytes.size() - used < kStoreReadRoom) bytes.resize(used + kStoreReadRoom);
  bytes.resize(used);
  return std::optional<std::string>(std::move(bytes));
}

Status write_file_atomically(const std::string& path, std::string_view bytes) {
  return write_file_atomically(path, std::span<const std::string_view>(&bytes, 1));
}

Status write_file_atomically(const std::string& path, std::span<const std::string_view> parts) {
  const std::string folder = folder_of(path);
  if (Status made = make_folders(folder); !made) return made;

  std::string temp = folder + "/." + file_name_of(path) + ".tmp-XXXXXX";
  std::vector<char> temp_name(temp.begin(), temp.end());
  temp_name.push_back('\0');
  const int raw = ::mkostemp(temp_name.data(), O_CLOEXEC);
  if (raw < 0) return fail(os_error_text(errno));
  temp.assign(temp_name.data());
  FileDescriptor fd(raw);

  int error = write_all(fd.get(), parts);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (error == 0) error = fd.close_checked();
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return fail(os_error_text(error));
  }
  // The rename is durable only once the folder entry is on disk.
  if (int folder_error = fsync_folder(folder); folder_error != 0) {
    return fail(os_error_text(folder_error));
  }
  return {};
}

namespace {

// The unreadable copies of `store_path` beside it, oldest first (their
// names end in the UTC time, which sorts as the time does).
std::vector<std::string> unreadable_copies_of(const std::string& store_path) {
  std::vector<std::string> copies;
  DIR* dir = ::opendir(folder_of(store_path).c_str());
  if (!dir) return copies;
  const std::string prefix = file_name_of(store_path) + ".unreadable-";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() > prefix.size() && name.starts_with(prefix)) copies.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(copies.begin(), copies.end());
  for (std::string& copy : copies) copy = folder_of(store_path) + "/" + copy;
  return copies;
}

}  // namespace

Result<std::string> write_unreadable_backup(const std::string& store_path, std::string_view bytes) {
  std::vector<std::string> copies = unreadable_copies_of(store_path);
  // The same bytes are kept once.
  for (const std::string& copy : copies) {
    struct stat st {};
    if (::lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) != bytes.size()) {
      continue;
    }
    auto kept = read_file_bytes(copy);
    if (kept && *kept && **kept == bytes) return copy;
  }
  std::string backup = store_path + ".unreadable-" + utc_stamp();
  if (Status written = write_file_atomically(backup, bytes); !written) {
    return fail(std::move(written).error());
  }
  // Only the newest few stay, so that damage found again and again never
  // fills the disk.
  copies.push_back(backup);
  if (copies.size() > kKeptUnreadableCopies) {
    for (size_t i = 0; i + kKeptUnreadableCopies < copies.size(); ++i) {
      ::unlink(copies[i].c_str());
    }
  }
  return backup;
}

namespace {

// "." + the store file's name + ".tmp-" and mkostemp's six letters: the
// temporary file of a save of the store file or of its unreadable copy.
bool is_temporary_of(std::string_view entry, std::string_view store_name) {
  constexpr std::string_view kTemp = ".tmp-";
  constexpr size_t kRandom = 6;
  if (entry.size() < 1 + store_name.size() + kTemp.size() + kRandom) return false;
  if (entry.front() != '.' || entry.substr(1, store_name.size()) != store_name) return false;
  const std::string_view rest = entry.substr(1 + store_name.size());
  const std::string_view random = rest.substr(rest.size() - kRandom);
  for (char c : random) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  const std::string_view middle = rest.substr(0, rest.size() - kRandom - kTemp.size());
  if (rest.substr(middle.size(), kTemp.size()) != kTemp) return false;
  return middle.empty() || middle.starts_with(".unreadable-");
}

// What tells one state of the store file from the next: every save renames
// a new file into its place.
struct FileState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};

  friend bool operator==(const FileState& a, const FileState& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
  }
};

FileState file_state_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_ctim};
}

}  // namespace

void remove_stale_temporaries(const std::string& store_path,
                              std::chrono::system_clock::time_point before) {
  const int dir_fd = ::open(folder_of(store_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  const std::string store_name = file_name_of(store_path);
  const auto limit =
      std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch());
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_of(entry->d_name, store_name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    const auto modified =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    if (modified < limit) stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) ::unlinkat(dir_fd, name.c_str(), 0);
  ::closedir(dir);  // closes dir_fd too
}

Result<StoreFileLock> StoreFileLock::acquire(const std::string& store_path,
                                             std::chrono::milliseconds wait,
                                             const std::function<void()>& on_progress,
                                             bool* stalled) {
  if (Status made = make_folders(folder_of(store_path)); !made) {
    return fail(std::move(made).error());
  }
  const std::string lock_path = store_path + ".lock";
  // Not through a symbolic link: that could create or change a file anywhere.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error_text(errno));
  StoreFileLock lock(fd);

  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.acquired_at_ = std::chrono::system_clock::now();
      return lock;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(os_error_text(errno));
    break;
  }

  // Held by another user: wait in a blocking call, as long as the store
  // file keeps changing (the holders' saves go through) and at most `wait`
  // without a change.
  lock.fd_ = -1;
  const auto waiting = StoreLockWait::start(fd);
  FileState seen = file_state_of(store_path);
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    StoreLockWait::Outcome got = waiting->wait_until(deadline);
    if (got.fd < 0 && got.error == 0) {
      const FileState now = file_state_of(store_path);
      if (now != seen) {
        seen = now;
        deadline = std::chrono::steady_clock::now() + wait;
        if (on_progress) on_progress();
        continue;
      }
      got = waiting->give_up();
    }
    if (got.fd >= 0) {
      StoreFileLock granted(got.fd);
      granted.acquired_at_ = std::chrono::system_clock::now();
      return granted;
    }
    if (got.error != 0) return fail(os_error_text(got.error));
    if (stalled != nullptr) *stalled = true;
    return fail("the store file " + store_path + " stayed locked by another user for " +
                std::to_string(wait.count()) + " ms; nothing was changed");
  }
}

StoreFileLock::StoreFileLock(StoreFileLock&& other) noexcept
    : fd_(other.fd_), acquired_at_(other.acquired_at_) {
  other.fd_ = -1;
}

StoreFileLock& StoreFileLock::operator=(StoreFileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    acquired_at_ = other.acquired_at_;
    other.fd_ = -1;
  }
  return *this;
}

StoreFileLock::~StoreFileLock() {
  // Closing the only descriptor of the open file lets go of the flock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kestrel::plugins
