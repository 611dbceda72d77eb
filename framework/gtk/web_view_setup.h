// Making a window's web view, and starting one before any window asks.
//
// WebKit starts a view's sandboxed web process only at the view's first load,
// and that launch is the slowest step between the program's start and the
// first page. So the backend makes the first view as soon as the web session
// exists and gives it a blank load: the web process starts while the
// application is still being built. The first window then takes that view
// over and gives it its own user agent and scripts before it loads its page,
// so the page's request and its first script see exactly what they would
// have seen in a view made for the window.
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "framework/base/gobject_ptr.h"
#include "framework/core/window.h"
#include "framework/gtk/web_session.h"

namespace kestrel::gtk {

// A new web view of the session, with a user content manager of its own and
// the session's rendering settings; no scripts, no load.
GObjectPtr<WebKitWebView> new_web_view(const WebSession& session);

// A new web view of the session that is already loading a blank page.
GObjectPtr<WebKitWebView> start_web_view(const WebSession& session);

// Gives a view that has not shown a page of its window yet the window's
// settings: its user agent, then the scripts for every frame in their order,
// then the window's own main-frame script. Takes effect from the view's next
// load on.
void configure_web_view(WebKitWebView* view, const WindowSpec& spec,
                        const std::vector<std::string>& every_frame_scripts);

}  // namespace kestrel::gtk
