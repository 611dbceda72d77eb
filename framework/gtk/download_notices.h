// Download notices as desktop notifications of the application.
#pragma once

#include <string>

#include "framework/gtk/download_prompt.h"

namespace kestrel::gtk {

// Shows each notice through the notification plug-in's sender, under the
// product name and the application identifier's icon and desktop entry.
TellUser notify_on_desktop(std::string product_name, std::string app_identifier);

}  // namespace kestrel::gtk
