// The user agent of the main window's web view.
#pragma once

#include <string>
#include <string_view>

namespace mirel {

// "Mozilla/5.0 MirelDesktop/<version> (<framework>; <platform>)".
std::string user_agent(std::string_view framework_name, std::string_view platform_word);

}  // namespace mirel
