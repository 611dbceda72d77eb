// WebKit's context menu offers "Open Link", which loads the link in this
// view without passing a link activation through the page: the item is
// taken out, so every navigation a user starts from a link goes through the
// page's own handlers and the navigation policy.
#pragma once

#include <webkit/webkit.h>

namespace kestrel::gtk {

// Removes the items of `menu` that open a link in this view.
void remove_open_link_here(WebKitContextMenu* menu);

// Does so for every context menu of `view`.
void drop_open_link_here(WebKitWebView* view);

}  // namespace kestrel::gtk
