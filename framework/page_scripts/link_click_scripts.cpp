#include "framework/page_scripts/link_click_scripts.h"

#include "page_scripts_js.h"  // generated from the .js files of this folder

namespace kestrel {

std::string_view shell_link_click_script() { return generated::kShellLinkClickJs; }
std::string_view opener_link_click_script() { return generated::kOpenerLinkClickJs; }

}  // namespace kestrel
