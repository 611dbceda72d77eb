// Loads a page whose URL carries a secret (a sign-in code) so that nothing
// of it stays in the network cache on disk. The request says no-store, which
// keeps its response out; but the cache also records, under the page's URL,
// which resources the page went on to load, whatever the headers say. So the
// disk cache is emptied when the load ends and when the next page of the
// window has loaded (the record is written once the page is left), each time
// at once and a few seconds later. Signing in is rare; the cache fills again.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

namespace kestrel::gtk {

void load_unstored(WebKitWebView* view, std::string_view url);

}  // namespace kestrel::gtk
