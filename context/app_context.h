// The application context: everything the framework needs to know about the
// program before any window exists. Built once by build_app_context().
#pragma once

#include <algorithm>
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

// RGBA pixels, 8 bits a channel, rows from the top, width * height * 4 bytes;
// owned, or referring to static data. `rgba` always views the pixels (into
// `owned` when the image owns them; copies view their own buffer).
struct Image {
  std::span<const uint8_t> rgba;
  std::vector<uint8_t> owned;  // empty when `rgba` refers to static data
  uint32_t width = 0;
  uint32_t height = 0;

  Image() = default;
  static Image referring(std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
    Image image;
    image.rgba = pixels;
    image.width = width;
    image.height = height;
    return image;
  }
  static Image owning(std::vector<uint8_t> pixels, uint32_t width, uint32_t height) {
    Image image;
    image.owned = std::move(pixels);
    image.rgba = image.owned;
    image.width = width;
    image.height = height;
    return image;
  }

  Image(const Image& other)
      : rgba(other.rgba), owned(other.owned), width(other.width), height(other.height) {
    if (!owned.empty()) rgba = owned;
  }
  Image& operator=(const Image& other) {
    if (this != &other) {
      owned = other.owned;
      rgba = owned.empty() ? other.rgba : std::span<const uint8_t>(owned);
      width = other.width;
      height = other.height;
    }
    return *this;
  }
  // A moved vector keeps its buffer, so the view stays valid.
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;

  friend bool operator==(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && std::ranges::equal(a.rgba, b.rgba);
  }
};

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

// The embedded asset table of the program (dist/, compressed at build time).
EmbeddedAssetTable embedded_asset_table();

// The compiled-in 32 x 32 default window icon; refers to static pixels.
Image default_window_icon();

// Builds the whole context; takes no other input. A compiled-in value that
// fails to parse stops the process with status 101 (never in a correct build).
AppContext build_app_context(EmbeddedAssetTable assets);

}  // namespace mirel
