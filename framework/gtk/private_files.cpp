/*
 * Creates folders and files and strips group and others permission bits so only the owner can
 * reach them. make_private_folder builds missing folders with mode 0700 and opens and trims only a
 * folder that was already there. make_private_file creates a new file with O_EXCL at 0600, or
 * opens an existing one and trims it. Each failure comes back as a message naming the action, the
 * path and the strerror text.
 */
#include "framework/gtk/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrel::gtk {
namespace {

constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

Failure<std::string> os_failure(const std::string& what, const std::string& path, int error) {
  return fail(what + " " + path + ": " + std::strerror(error));
}

// Clears the group and others bits of an open file or folder.
Status keep_to_owner(int fd, const struct stat& st, const std::string& path) {
  // Nothing to clear: the mode is left as it is.
  if ((st.st_mode & kOthersBits) == 0) return {};
  // 07777 keeps the owner, setuid, setgid and sticky bits; for example 040755 becomes 0700.
  if (::fchmod(fd, st.st_mode & 07777 & ~kOthersBits) != 0) {
    return os_failure("cannot restrict access to", path, errno);
  }
  return {};
}

// Creates `path` and its missing parents, each with mode 0700 exactly (mkdir
// applies the umask). Yields whether `path` was there already.
Result<bool> create_folders(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return true;
    // ENOENT means a parent is missing: the parents are made first, then the mkdir is tried again.
    if (errno != ENOENT) return os_failure("cannot create", path, errno);
    const std::string parent = std::filesystem::path(path).parent_path().string();
    // An empty parent, or one equal to the path, means the root or a bare name was reached, so the
    // recursion stops there.
    if (parent.empty() || parent == path) return os_failure("cannot create", path, ENOENT);
    if (auto made = create_folders(parent); !made) return fail(made.error());
    if (::mkdir(path.c_str(), 0700) != 0) {
      // Made by someone else between the two calls: it counts as already there, so the caller
      // trims it.
      if (errno == EEXIST) return true;
      return os_failure("cannot create", path, errno);
    }
  }
  // mkdir applied the umask, so chmod sets exactly 0700.
  if (::chmod(path.c_str(), 0700) != 0) return os_failure("cannot restrict access to", path, errno);
  return false;
}

}  // namespace

Status make_private_folder(const std::string& path) {
  auto existed = create_folders(path);
  if (!existed) return fail(existed.error());
  // A folder created just now already has 0700.
  if (!*existed) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_failure("cannot open the folder", path, errno);
  struct stat st {};
  Status result = ::fstat(fd, &st) == 0 ? keep_to_owner(fd, st, path)
                                        : Status(os_failure("cannot read", path, errno));
  ::close(fd);
  return result;
}

Status make_private_file(const std::string& path) {
  // O_EXCL leaves an existing file untouched rather than truncating it; fchmod then undoes the
  // umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const bool exact = ::fchmod(fd, 0600) == 0;
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (!exact) return os_failure("cannot restrict access to", path, error);
    return {};
  }
  if (errno != EEXIST) return os_failure("cannot create", path, errno);
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure("cannot open", path, errno);
  struct stat st {};
  Status result = ::fstat(fd, &st) == 0 ? keep_to_owner(fd, st, path)
                                        : Status(os_failure("cannot read", path, errno));
  ::close(fd);
  return result;
}

}  // namespace kestrel::gtk
