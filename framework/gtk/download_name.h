// What a download is offered as in the save dialog: the server's suggested
// name made a plain, visible file name, and the folder the dialog opens in.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::gtk {

// The name given when nothing is left of the suggestion.
inline constexpr std::string_view kUnnamedDownload = "download";

// `suggested` as one file name of a folder: each byte that starts no UTF-8
// character, each path separator ("/", "\") and each control character
// (C0, DEL, C1, and the bidirectional embedding, override and isolate
// controls, which can make a name read as another extension) replaced by
// "_"; leading dots removed, so the file is not hidden; kUnnamedDownload
// when nothing is left.
std::string download_file_name(std::string_view suggested);

// `download_folder` (the XDG download folder, null when none is set) when
// it names an existing folder, else `home`.
std::string start_folder(const char* download_folder, const char* home);

// start_folder of the user's XDG download folder and home folder.
std::string download_start_folder();

}  // namespace kestrel::gtk
