// Folders and files only the user may open: the web data and cache folders
// hold the mail session (cookies) and the pages' storage.
#pragma once

#include <string>

#include "framework/base/result.h"

namespace kestrel::gtk {

// Makes `path` a folder only its owner can reach: the folder and any missing
// parents are created with mode 0700; a folder that already exists keeps its
// owner's bits and loses those of group and others. The process umask is
// neither read nor changed.
Status make_private_folder(const std::string& path);

// Makes sure the file `path` exists and only its owner can read or write it:
// a new file is created empty with mode 0600; an existing one keeps its
// content and owner's bits and loses those of group and others.
Status make_private_file(const std::string& path);

}  // namespace kestrel::gtk
