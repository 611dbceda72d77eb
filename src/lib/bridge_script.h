// The page bridge script: defines window.__MIREL_DESKTOP__ in every document
// of the main frame, on top of the framework's global API object.
#pragma once

#include <string>
#include <string_view>

namespace mirel {

// The script with its one placeholder (the default notification title)
// filled with `product_name`, which must need no escaping inside a JavaScript
// double-quoted string.
std::string bridge_script(std::string_view product_name);

}  // namespace mirel
