/*
 * Converts RGBA images into the a(iiay) pixmap array a tray icon sends. Each usable image gives
 * one entry of width, height and its bytes reordered from RGBA to ARGB.
 */
#include "framework/tray/icon_pixmap.h"

#include <vector>

namespace kestrel::tray {
namespace {

void add_pixmap(GVariantBuilder* builder, const Image& image) {
  // An image with a zero side or fewer than width × height × 4 bytes is skipped without error, so
  // the array may be shorter than the input or empty.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() < size_t(image.width) * image.height * 4) {
    return;
  }
  size_t pixels = size_t(image.width) * image.height;
  std::vector<uint8_t> argb(pixels * 4);
  const uint8_t* in = image.rgba.data();
  for (size_t i = 0; i < pixels; ++i) {
    // Moves alpha to the front of each pixel: RGBA bytes 10 20 30 FF become FF 10 20 30.
    argb[i * 4 + 0] = in[i * 4 + 3];
    argb[i * 4 + 1] = in[i * 4 + 0];
    argb[i * 4 + 2] = in[i * 4 + 1];
    argb[i * 4 + 3] = in[i * 4 + 2];
  }
  // The bytes are copied into the variant, so argb may be freed afterwards.
  GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  g_variant_builder_add(builder, "(ii@ay)", static_cast<gint32>(image.width),
                        static_cast<gint32>(image.height), data);
}

}  // namespace

GVariant* icon_pixmap(std::span<const Image> images) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const Image& image : images) add_pixmap(&builder, image);
  return g_variant_builder_end(&builder);
}

GVariant* icon_pixmap(const std::optional<Image>& image) {
  // No image gives an empty array rather than null.
  if (!image) return icon_pixmap(std::span<const Image>());
  return icon_pixmap(std::span<const Image>(&*image, 1));
}

}  // namespace kestrel::tray
