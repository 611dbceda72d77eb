// Images: pixels, and decoding them from encoded bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/base/result.h"

namespace kestrel {

// Straight (not premultiplied) RGBA pixels, 8 bits a channel, rows from the top, width * height * 4
// bytes; owned, or referring to static data. `rgba` always views the pixels (into `owned` when the
// image owns them; copies view their own buffer).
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

// Decodes PNG bytes (libpng); the decoder's message on failure.
Result<Image> image_from_png_bytes(std::span<const uint8_t> bytes);

}  // namespace kestrel
