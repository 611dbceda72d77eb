// The tray image at the sizes hosts draw it, scaled once when the item is
// made: a host that reads IconPixmap picks the nearest size instead of
// fetching and shrinking one large picture at every read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/core/image.h"

namespace kestrel::tray {

// Panel icon sizes from 16 to 64 px.
inline constexpr uint32_t kIconSizes[] = {16, 22, 24, 32, 48, 64};

// `image` with its longer side shrunk to each size of `sizes` no larger than
// it, in proportion; the image itself when it is smaller than every size.
// Each output pixel is the alpha-weighted average of the source area it
// covers, so transparent pixels lend no colour to the edges.
std::vector<Image> icon_sizes(const Image& image, std::span<const uint32_t> sizes);

}  // namespace kestrel::tray
