#include "framework/tray/icon_pixmap.h"

#include <vector>

namespace kestrel::tray {

GVariant* icon_pixmap(const std::optional<Image>& image) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (image && image->width > 0 && image->height > 0 &&
      image->rgba.size() >= size_t(image->width) * image->height * 4) {
    size_t pixels = size_t(image->width) * image->height;
    std::vector<uint8_t> argb(pixels * 4);
    const uint8_t* in = image->rgba.data();
    for (size_t i = 0; i < pixels; ++i) {
      argb[i * 4 + 0] = in[i * 4 + 3];
      argb[i * 4 + 1] = in[i * 4 + 0];
      argb[i * 4 + 2] = in[i * 4 + 1];
      argb[i * 4 + 3] = in[i * 4 + 2];
    }
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(image->width),
                          static_cast<gint32>(image->height), data);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace kestrel::tray
