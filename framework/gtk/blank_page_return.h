// Keeps a window's main frame off empty pages and off documents whose load
// WebKit refused to go on with. Script can send the main frame to
// about:blank without a request, so no navigation policy sees it; and a
// redirect to about:blank or data: commits the redirecting answer's empty
// document before WebKit refuses the redirect. Either way the view returns
// to the page it left (see blank_page_step.h), a few times in a short time
// at most; where there is no page to return to, or no return is left, the
// window's error page is shown. Nothing is handed out.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace kestrel::gtk {

// Shows the window's error page for `uri`; false when the window has none.
using ShowErrorPage = std::function<bool(const std::string& uri)>;

// Watches `view` for as long as it lives. Connect after any load-failed
// handler that claims failures of its own.
void return_from_blank_pages(WebKitWebView* view, ShowErrorPage show_error_page);

}  // namespace kestrel::gtk
