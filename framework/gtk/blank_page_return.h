// Keeps a window's main frame off empty pages. Script can send the main
// frame to about:blank without a request, so no navigation policy sees it;
// once such a page commits, the view returns to the page it left (see
// blank_page_step.h). Nothing is handed out.
#pragma once

#include <webkit/webkit.h>

namespace kestrel::gtk {

// Watches `view` for as long as it lives.
void return_from_blank_pages(WebKitWebView* view);

}  // namespace kestrel::gtk
