// The icon of every window: the program's icon theme entries, compiled in as
// resources, under the application identifier's icon name.
#pragma once

#include <string_view>

namespace kestrel::gtk {

// Where a program keeps its window icons: a hicolor layout
// ("<size>x<size>/apps/<icon name>.png") below this resource path.
inline constexpr std::string_view kIconResourcePath = "/kestrel/icons";

// Adds the icon resources to the display's icon theme and makes `icon_name`
// the default icon of windows. Call once after the toolkit has started.
void use_window_icons(std::string_view icon_name);

}  // namespace kestrel::gtk
