/*
 * Scales one RGBA image down to a list of target sizes by area averaging. icon_sizes checks the
 * buffer and computes each target's proportional width and height. It then calls shrink, which
 * takes per-axis coverage tables from spans and sums each output pixel's source area with alpha
 * weighting. channel rounds and clamps each average into a byte; no size ever enlarges the image.
 */
#include "framework/tray/icon_sizes.h"

#include <algorithm>
#include <cmath>

namespace kestrel::tray {
namespace {

// The source pixels one output pixel covers along an axis, with how much of
// each it covers.
struct Span {
  uint32_t first = 0;
  std::vector<double> weights;
};

// Output pixel i covers the source interval [i*from/to, (i+1)*from/to), and each source pixel in
// it is weighted by its overlap: for from=3, to=2 the step is 1.5, so output 0 gets weights {1,
// 0.5} from pixel 0 and output 1 gets {0.5, 1} from pixel 1.
std::vector<Span> spans(uint32_t from, uint32_t to) {
  std::vector<Span> out(to);
  const double step = double(from) / to;
  for (uint32_t i = 0; i < to; ++i) {
    const double start = i * step;
    const double end = std::min(double(from), (i + 1) * step);
    auto first = static_cast<uint32_t>(std::floor(start));
    out[i].first = first;
    for (uint32_t s = first; s < from && s < end; ++s) {
      out[i].weights.push_back(std::min(end, s + 1.0) - std::max(start, double(s)));
    }
  }
  return out;
}

uint8_t channel(double value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

Image shrink(const Image& image, uint32_t width, uint32_t height) {
  const auto columns = spans(image.width, width);
  const auto rows = spans(image.height, height);
  std::vector<uint8_t> out(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      double alpha = 0, red = 0, green = 0, blue = 0, area = 0;
      for (size_t j = 0; j < rows[y].weights.size(); ++j) {
        const uint8_t* row = image.rgba.data() + size_t(rows[y].first + j) * image.width * 4;
        for (size_t i = 0; i < columns[x].weights.size(); ++i) {
          const double weight = rows[y].weights[j] * columns[x].weights[i];
          const uint8_t* pixel = row + size_t(columns[x].first + i) * 4;
          // Colour is summed premultiplied by alpha, so a transparent pixel lends no colour
          // however much area it covers.
          const double covered = weight * pixel[3];
          red += covered * pixel[0];
          green += covered * pixel[1];
          blue += covered * pixel[2];
          alpha += covered;
          area += weight;
        }
      }
      uint8_t* target = out.data() + (size_t(y) * width + x) * 4;
      if (alpha > 0) {
        target[0] = channel(red / alpha);
        target[1] = channel(green / alpha);
        target[2] = channel(blue / alpha);
      }
      // Alpha is the plain area average: 4 opaque of 32 equal columns gives 255*4/32, rounded to
      // 32.
      target[3] = channel(area > 0 ? alpha / area : 0);
    }
  }
  return Image::owning(std::move(out), width, height);
}

}  // namespace

std::vector<Image> icon_sizes(const Image& image, std::span<const uint32_t> sizes) {
  std::vector<Image> out;
  // A zero side or a buffer shorter than width*height*4 bytes gives an empty list, not the image.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() < size_t(image.width) * image.height * 4) {
    return out;
  }
  const uint32_t longer = std::max(image.width, image.height);
  for (uint32_t size : sizes) {
    if (size == 0 || size > longer) continue;
    // The longer side becomes size and the other scales with it: 300x100 at 48 gives 48x16; the
    // floor of 1 keeps 512x4 at 16 from getting height 0.
    const auto width =
        std::max<uint32_t>(1, uint32_t(std::lround(double(image.width) * size / longer)));
    const auto height =
        std::max<uint32_t>(1, uint32_t(std::lround(double(image.height) * size / longer)));
    out.push_back(width == image.width && height == image.height ? image
                                                                 : shrink(image, width, height));
  }
  // When every size was skipped, as for a 2x1 image against 16..64, the list holds the image
  // unchanged.
  if (out.empty()) out.push_back(image);
  return out;
}

}  // namespace kestrel::tray
