// PNG decoding through libpng's simplified API.
#include "framework/core/image.h"

#include <png.h>

#include <memory>
#include <string>

namespace kestrel {

Result<Image> image_from_png_bytes(std::span<const uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Frees libpng's state on every path out.
  std::unique_ptr<png_image, decltype(&png_image_free)> guard(&image, &png_image_free);
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return fail(std::string(image.message));
  }
  image.format = PNG_FORMAT_RGBA;  // straight alpha, 8 bits a channel
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    return fail(std::string(image.message));
  }
  return Image::owning(std::move(pixels), image.width, image.height);
}

}  // namespace kestrel
