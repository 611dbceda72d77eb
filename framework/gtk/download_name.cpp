/*
 * Rewrites a suggested download name, character by character, into a single visible file name, and
 * picks the folder the save dialog opens in.
 */
#include "framework/gtk/download_name.h"

#include <glib.h>

namespace kestrel::gtk {
namespace {

bool is_bidi_control(gunichar c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_replaced(gunichar c) {
  return c == '/' || c == '\\' || g_unichar_iscntrl(c) || is_bidi_control(c);
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  size_t at = 0;
  while (at < suggested.size()) {
    const char* p = suggested.data() + at;
    const auto left = static_cast<gssize>(suggested.size() - at);
    const gunichar c = g_utf8_get_char_validated(p, left);
    // Both error values (-1 for an invalid sequence, -2 for one cut short at the end) replace just
    // one byte, so the walk resumes at the next byte.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // A byte that starts no character of UTF-8.
      name.push_back('_');
      ++at;
      continue;
    }
    // An embedded NUL is taken as one byte and, being a control character, becomes "_".
    const size_t length = c == 0 ? 1 : static_cast<size_t>(g_utf8_next_char(p) - p);
    if (is_replaced(c)) {
      name.push_back('_');
    } else {
      name.append(p, length);
    }
    at += length;
  }
  // For example "..hidden" becomes "hidden", and "..." alone gives kUnnamedDownload.
  const auto first = name.find_first_not_of('.');
  if (first == std::string::npos) return std::string(kUnnamedDownload);
  return name.substr(first);
}

std::string start_folder(const char* download_folder, const char* home) {
  // A download folder that is set but does not exist also falls back to home.
  if (download_folder && g_file_test(download_folder, G_FILE_TEST_IS_DIR)) return download_folder;
  return home;
}

std::string download_start_folder() {
  return start_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

}  // namespace kestrel::gtk
