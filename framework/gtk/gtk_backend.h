// The GTK 4 + WebKitGTK 6.0 backend of the framework.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/backend.h"

namespace kestrel::gtk {

// Where the web process extension module (built with
// kestrel_add_web_extension) was found, and every folder looked in.
struct WebExtensionDir {
  std::string dir;  // empty when no folder holds the module
  std::vector<std::string> searched;
};

struct GtkBackendOptions {
  // Required: without the extension pages cannot reach native code, and
  // the backend's start fails naming every folder searched.
  WebExtensionDir web_extension_dir;
};

std::shared_ptr<Backend> make_gtk_backend(GtkBackendOptions options);

// Finds the extension folder `name` relative to the running executable
// ("<exe dir>/web-extensions/<name>", then "<exe dir>/../lib/kestrel/<name>"),
// else `build_dir_fallback` (the build tree's folder; a relative one counts
// from the executable's folder).
WebExtensionDir find_web_extension_dir(std::string_view name, std::string_view build_dir_fallback);

}  // namespace kestrel::gtk
