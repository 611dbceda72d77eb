// The GTK 4 + WebKitGTK 6.0 backend of the framework.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/core/backend.h"

namespace kestrel::gtk {

struct GtkBackendOptions {
  // Folder holding the web process extension module (built with
  // kestrel_add_web_extension). Required: without the extension pages
  // cannot reach native code.
  std::string web_extension_dir;
};

std::shared_ptr<Backend> make_gtk_backend(GtkBackendOptions options);

// Finds the extension folder `name` relative to the running executable
// ("<exe dir>/web-extensions/<name>", then "<exe dir>/../lib/kestrel/<name>"),
// else `build_dir_fallback` (the build tree's folder; a relative one counts
// from the executable's folder). Empty when none exists.
std::string find_web_extension_dir(std::string_view name, std::string_view build_dir_fallback);

}  // namespace kestrel::gtk
