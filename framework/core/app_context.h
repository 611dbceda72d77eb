// The application context: everything the framework needs to know about a
// program before any window exists. The program builds it once and hands it
// to the builder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/access/command_authority.h"
#include "framework/assets/embedded_assets.h"
#include "framework/config/app_config.h"
#include "framework/config/package_descriptor.h"
#include "framework/core/image.h"

namespace kestrel {

struct AppContext {
  AppConfig config;
  PackageDescriptor package;
  std::optional<std::vector<uint8_t>> app_icon;
  std::optional<Image> window_icon;  // the default icon of windows, 32 x 32
  std::optional<Image> tray_image;
  CommandAuthority authority;
  EmbeddedAssetTable assets;
  std::optional<std::span<const std::string_view>> global_api_scripts;  // seven, in order
  PatternKind pattern = PatternKind::brownfield;

  friend bool operator==(const AppContext& a, const AppContext& b);
};

}  // namespace kestrel
