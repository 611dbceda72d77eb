// The IconPixmap form of StatusNotifierItem: a(iiay), ARGB32 in network byte
// order.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <span>

#include "framework/core/image.h"

namespace kestrel::tray {

// A floating GVariant of type a(iiay); empty when there is no icon.
GVariant* icon_pixmap(const std::optional<Image>& image);
// The same with one entry per image, in order.
GVariant* icon_pixmap(std::span<const Image> images);

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
// A GVariant reference of ours (sunk when made from a floating one).
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace kestrel::tray
