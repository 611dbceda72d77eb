// The standard base directories (XDG through GLib) and the application's
// folders named after its identifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"

namespace kestrel {

enum class BaseDirectory {
  audio = 1,
  cache,
  config,
  data,
  local_data,
  document,
  download,
  picture,
  public_share,
  video,
  resource,
  temp,
  app_config,
  app_data,
  app_local_data,
  app_cache,
  app_log,
  desktop,
  executable,
  font,
  home,
  runtime,
  template_dir,
};

// By name ("AppData", "Home", ...) or by number (1 = Audio ... 23 = Template).
std::optional<BaseDirectory> base_directory_from_json(const Json& value);

// The folder's path; an error when the system has none (no runtime folder,
// an unset user folder).
Result<std::string> resolve_base_directory(BaseDirectory directory,
                                           std::string_view app_identifier);

}  // namespace kestrel
