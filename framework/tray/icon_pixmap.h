// The IconPixmap form of StatusNotifierItem: a(iiay), ARGB32 in network byte
// order.
#pragma once

#include <glib.h>

#include <optional>

#include "framework/core/image.h"

namespace kestrel::tray {

// A floating GVariant of type a(iiay); empty when there is no icon.
GVariant* icon_pixmap(const std::optional<Image>& image);

}  // namespace kestrel::tray
