/*
 * Turns GLib errors into failure texts. errno_of chooses a code table by the error's domain (file,
 * I/O or spawn) and maps the code to an errno. gerror_text formats a found errno through
 * os_error_text and otherwise uses GLib's own message.
 */
#include "framework/plugins/gio_error.h"

#include <gio/gio.h>

#include <cerrno>

#include "framework/plugins/os_error.h"

namespace kestrel::plugins {
namespace {

// Each GFileError code maps to the errno of the same name. G_FILE_ERROR_FAILED and any unlisted
// code give nullopt.
std::optional<int> errno_of_file_error(int code) {
  switch (code) {
    case G_FILE_ERROR_EXIST:
      return EEXIST;
    case G_FILE_ERROR_ISDIR:
      return EISDIR;
    case G_FILE_ERROR_ACCES:
      return EACCES;
    case G_FILE_ERROR_NAMETOOLONG:
      return ENAMETOOLONG;
    case G_FILE_ERROR_NOENT:
      return ENOENT;
    case G_FILE_ERROR_NOTDIR:
      return ENOTDIR;
    case G_FILE_ERROR_NXIO:
      return ENXIO;
    case G_FILE_ERROR_NODEV:
      return ENODEV;
    case G_FILE_ERROR_ROFS:
      return EROFS;
    case G_FILE_ERROR_TXTBSY:
      return ETXTBSY;
    case G_FILE_ERROR_FAULT:
      return EFAULT;
    case G_FILE_ERROR_LOOP:
      return ELOOP;
    case G_FILE_ERROR_NOSPC:
      return ENOSPC;
    case G_FILE_ERROR_NOMEM:
      return ENOMEM;
    case G_FILE_ERROR_MFILE:
      return EMFILE;
    case G_FILE_ERROR_NFILE:
      return ENFILE;
    case G_FILE_ERROR_BADF:
      return EBADF;
    case G_FILE_ERROR_INVAL:
      return EINVAL;
    case G_FILE_ERROR_PIPE:
      return EPIPE;
    case G_FILE_ERROR_AGAIN:
      return EAGAIN;
    case G_FILE_ERROR_INTR:
      return EINTR;
    case G_FILE_ERROR_IO:
      return EIO;
    case G_FILE_ERROR_PERM:
      return EPERM;
    case G_FILE_ERROR_NOSYS:
      return ENOSYS;
    default:
      return std::nullopt;
  }
}

// Only the codes that GIO makes from an errno; G_IO_ERROR_FAILED and
// G_IO_ERROR_NOT_SUPPORTED also stand for conditions of GIO's own (such as
// "no application handles this"), whose message says more.
std::optional<int> errno_of_io_error(int code) {
  // Some names differ between the two sets: G_IO_ERROR_PERMISSION_DENIED becomes EACCES, not
  // EPERM, and G_IO_ERROR_WOULD_BLOCK becomes EAGAIN.
  switch (code) {
    case G_IO_ERROR_NOT_FOUND:
      return ENOENT;
    case G_IO_ERROR_EXISTS:
      return EEXIST;
    case G_IO_ERROR_IS_DIRECTORY:
      return EISDIR;
    case G_IO_ERROR_NOT_DIRECTORY:
      return ENOTDIR;
    case G_IO_ERROR_NOT_EMPTY:
      return ENOTEMPTY;
    case G_IO_ERROR_FILENAME_TOO_LONG:
      return ENAMETOOLONG;
    case G_IO_ERROR_INVALID_ARGUMENT:
      return EINVAL;
    case G_IO_ERROR_PERMISSION_DENIED:
      return EACCES;
    case G_IO_ERROR_NO_SPACE:
      return ENOSPC;
    case G_IO_ERROR_READ_ONLY:
      return EROFS;
    case G_IO_ERROR_TIMED_OUT:
      return ETIMEDOUT;
    case G_IO_ERROR_BUSY:
      return EBUSY;
    case G_IO_ERROR_WOULD_BLOCK:
      return EAGAIN;
    case G_IO_ERROR_TOO_MANY_LINKS:
      return EMLINK;
    case G_IO_ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case G_IO_ERROR_ADDRESS_IN_USE:
      return EADDRINUSE;
    case G_IO_ERROR_BROKEN_PIPE:
      return EPIPE;
    case G_IO_ERROR_CONNECTION_REFUSED:
      return ECONNREFUSED;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return ENETUNREACH;
    case G_IO_ERROR_HOST_UNREACHABLE:
      return EHOSTUNREACH;
    case G_IO_ERROR_MESSAGE_TOO_LARGE:
      return EMSGSIZE;
    case G_IO_ERROR_NO_SUCH_DEVICE:
      return ENODEV;
    default:
      return std::nullopt;
  }
}

// G_SPAWN_ERROR_FORK and G_SPAWN_ERROR_NOMEM both map to ENOMEM, so their texts match.
// G_SPAWN_ERROR_FAILED and any unlisted code give nullopt.
std::optional<int> errno_of_spawn_error(int code) {
  switch (code) {
    case G_SPAWN_ERROR_FORK:
      return ENOMEM;
    case G_SPAWN_ERROR_NOMEM:
      return ENOMEM;
    case G_SPAWN_ERROR_ACCES:
      return EACCES;
    case G_SPAWN_ERROR_PERM:
      return EPERM;
    case G_SPAWN_ERROR_TOO_BIG:
      return E2BIG;
    case G_SPAWN_ERROR_NOEXEC:
      return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG:
      return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT:
      return ENOENT;
    case G_SPAWN_ERROR_NOTDIR:
      return ENOTDIR;
    case G_SPAWN_ERROR_LOOP:
      return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY:
      return ETXTBSY;
    case G_SPAWN_ERROR_IO:
      return EIO;
    case G_SPAWN_ERROR_NFILE:
      return ENFILE;
    case G_SPAWN_ERROR_MFILE:
      return EMFILE;
    case G_SPAWN_ERROR_INVAL:
      return EINVAL;
    case G_SPAWN_ERROR_ISDIR:
      return EISDIR;
    case G_SPAWN_ERROR_LIBBAD:
      return ELIBBAD;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The domain is checked before the code because code numbers of different domains overlap. A null
// error, or a domain outside the three, gives nullopt.
std::optional<int> errno_of(const GError* error) {
  if (!error) return std::nullopt;
  if (error->domain == G_FILE_ERROR) return errno_of_file_error(error->code);
  if (error->domain == G_IO_ERROR) return errno_of_io_error(error->code);
  if (error->domain == G_SPAWN_ERROR) return errno_of_spawn_error(error->code);
  return std::nullopt;
}

// A null error gives "unknown error". An errno-backed error is formatted from its errno rather
// than GLib's message; for example, G_IO_ERROR_NOT_FOUND is formatted from ENOENT. Any other error
// returns a copy of error->message.
std::string gerror_text(const GError* error) {
  if (!error) return "unknown error";
  if (auto number = errno_of(error)) return os_error_text(*number);
  return error->message;
}

}  // namespace kestrel::plugins
