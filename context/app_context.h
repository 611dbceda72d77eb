// The application context: everything the framework needs to know about the
// program before any window exists. Built once by build_app_context().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.h"
#include "context/command_authority.h"
#include "context/embedded_assets.h"
#include "context/package_descriptor.h"

namespace mirel {

// RGBA pixels, 8 bits a channel, rows from the top; owned or referring to
// static data.
struct Image {
  std::span<const uint8_t> rgba;
  std::vector<uint8_t> owned;  // empty when `rgba` refers to static data
  uint32_t width = 0;
  uint32_t height = 0;
};

enum class PatternKind { brownfield, isolation };

struct AppContext {
  AppConfig config;
  PackageDescriptor package;
  std::optional<std::vector<uint8_t>> app_icon;
  std::optional<Image> window_icon;
  std::optional<Image> tray_image;
  CommandAuthority authority;
  EmbeddedAssetTable assets;
  std::optional<std::span<const std::string_view>> global_api_scripts;  // seven, in order
  PatternKind pattern = PatternKind::brownfield;
};

// The embedded asset table of the program (dist/, compressed at build time).
EmbeddedAssetTable embedded_asset_table();

AppContext build_app_context(EmbeddedAssetTable assets);

}  // namespace mirel
