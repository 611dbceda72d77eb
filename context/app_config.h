// The compiled-in configuration of the program, as the framework receives it.
// (Skeleton of the members the framework reads; completed with every member.)
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/json.h"
#include "framework/url/url.h"

namespace mirel {

struct AppConfig {
  // ... app, bundle settings ...
  std::string app_identifier;
  // ... build settings, schema ...
  std::optional<std::string> product_name;
  std::optional<std::string> main_executable_name;
  std::optional<std::string> app_version;
  std::map<std::string, kestrel::Json, std::less<>> plugins;  // "deep-link" -> {"desktop": ...}
};

}  // namespace mirel
