// PNG decoding on arbitrary bytes: a decoded image has exactly width x height
// RGBA pixels; anything else is an error value, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/core/image.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = kestrel::image_from_png_bytes(std::span<const uint8_t>(data, size));
  if (image) {
    mirel::fuzz::require(image->rgba.size() == size_t(image->width) * image->height * 4,
                         "pixel buffer does not match the size");
  }
  return 0;
}
