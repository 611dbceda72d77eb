// The page scripts of the framework's global script API: the API bundle first,
// then one script for each plug-in (deep-link, notification, opener, process,
// shell, store), in that order. Static data; callers refer to it.
#pragma once

#include <span>
#include <string_view>

namespace kestrel {

// Name of the global object the scripts define on the page's window.
inline constexpr std::string_view kGlobalApiObject = "__KESTREL__";

std::span<const std::string_view> global_api_scripts();

}  // namespace kestrel
