// The shell plug-in's default scope of `open`.
#include "framework/plugins/shell.h"

#include <string>

#include "framework/base/hand_out_schemes.h"
#include "framework/url/url.h"

namespace kestrel::plugins {

// A text that does not parse as a URL, such as a relative file path, is refused; otherwise the
// parsed scheme alone decides.
bool shell_open_admits(std::string_view path) {
  auto parsed = url::parse(path);
  if (!parsed) return false;
  return is_hand_out_scheme(parsed->scheme());
}

std::string not_allowed_to_open_path_text(std::string_view path) {
  return "Not allowed to open path " + std::string(path);
}

}  // namespace kestrel::plugins
