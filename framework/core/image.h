// Images from encoded bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/base/result.h"

namespace kestrel {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows from the top.
struct RgbaImage {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Decodes PNG bytes (libpng); the decoder's message on failure.
Result<RgbaImage> image_from_png_bytes(std::span<const uint8_t> bytes);

}  // namespace kestrel
