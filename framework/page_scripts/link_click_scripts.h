// Page scripts that hand link clicks to plug-in commands instead of letting
// the web view open them. The backend adds them to every frame through the
// plug-ins' page_script(). Both take clicks over only in a top document
// whose origin is not opaque; in frames and opaque documents, where their
// calls would be refused, they leave every click to the view.
#pragma once

#include <string>

namespace kestrel {

// Both follow the framework's hand-out schemes (hand_out_schemes.h).
//
// Listens on the page body (so it runs before window listeners): a click on a
// link whose target is "_blank" and whose address begins with "http:",
// "https:", "mailto:" or "tel:" is cancelled and the address is sent to
// "plugin:shell|open" with {path}.
std::string shell_link_click_script();

// Listens on the window: skips clicks already cancelled, non-primary buttons
// and clicks with Meta or Alt; takes the first <a> on the event's composed
// path; needs an href, and target "_blank" unless Ctrl or Shift is held; an
// http:, https:, mailto: or tel: URL is cancelled and sent to
// "plugin:opener|open_url" with {url}.
std::string opener_link_click_script();

}  // namespace kestrel
