/*
 * Gets the text of an answer from the UI process. It uses the message's string part, unless that
 * part is empty and the message carries exactly one file descriptor; then it reads the whole file
 * into the caller's `file_text` and returns that instead.
 */
#include "framework/extension/answer_text.h"

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrel::extension {
namespace {

// Reads as many bytes as fstat reports, with pread from offset 0, and retries after EINTR. A size
// of 10 read as 6 and then 4 bytes ends with done at 10. An error, or a 0 return before the end,
// gives the empty string.
std::string read_file_text(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < 0) return {};
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    done += static_cast<size_t>(got);
  }
  return text;
}

}  // namespace

const char* answer_text(WebKitUserMessage* reply, GVariant* text_part, std::string& file_text) {
  const char* text = g_variant_get_string(text_part, nullptr);
  GUnixFDList* files = webkit_user_message_get_fd_list(reply);
  if (*text == '\0' && files && g_unix_fd_list_get_length(files) == 1) {
    file_text = read_file_text(g_unix_fd_list_peek_fds(files, nullptr)[0]);
    return file_text.c_str();
  }
  return text;
}

}  // namespace kestrel::extension
