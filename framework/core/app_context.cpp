/*
 * Equality for AppContext, field by field, with the optional script span compared by its contents
 * rather than by where it points.
 */
#include "framework/core/app_context.h"

#include <algorithm>

namespace kestrel {

bool operator==(const AppContext& a, const AppContext& b) {
  // Two absent spans are equal; two present spans need the same length and equal strings at each
  // position.
  const auto same_scripts = [](const auto& x, const auto& y) {
    if (x.has_value() != y.has_value()) return false;
    return !x.has_value() || std::ranges::equal(*x, *y);
  };
  return a.config == b.config && a.package == b.package && a.app_icon == b.app_icon &&
         a.window_icon == b.window_icon && a.tray_image == b.tray_image &&
         a.authority == b.authority && a.assets == b.assets &&
         same_scripts(a.global_api_scripts, b.global_api_scripts) && a.pattern == b.pattern;
}

}  // namespace kestrel
