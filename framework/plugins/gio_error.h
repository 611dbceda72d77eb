// Failure texts of GLib errors: "{} (os error {})" where an errno is behind
// the error, else GLib's own message.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

namespace kestrel::plugins {

// The errno value behind `error` (file, I/O and spawn errors), if any.
std::optional<int> errno_of(const GError* error);

std::string gerror_text(const GError* error);

}  // namespace kestrel::plugins
