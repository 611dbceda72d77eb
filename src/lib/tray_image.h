// The tray icon image, embedded in the program at build time from icons/tray.png.
#pragma once

#include <cstdint>
#include <span>

#include "framework/base/result.h"
#include "framework/core/image.h"

namespace mirel {

// The PNG bytes of the tray image (512 x 512 RGBA).
std::span<const uint8_t> tray_png_bytes();

// The decoded image, or the process stops with "failed to decode embedded
// tray icon" followed by the decoder's error (status 101).
kestrel::Image expect_tray_icon(kestrel::Result<kestrel::Image> decoded);

}  // namespace mirel
