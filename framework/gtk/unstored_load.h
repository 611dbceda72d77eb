// Loads a page whose URL carries a secret (a sign-in code) so that nothing
// of it reaches a file. The request says no-store, which keeps its answer
// out of the network cache; the web process extension takes the URL out of
// the Referer of every request the page makes (unstored_documents.h). But
// the cache also records, under the URL of a page's first request, which
// resources the page went on to load, whatever the headers say, and writes
// that record when it sees the next page's request or once the page has
// been quiet for a while. So the network cache on disk takes nothing in from
// the load on: it is emptied and given no room (the document viewer cache
// model), and gets its room back only when the window has loaded a page
// afresh from the network after it, whose request ended the record.
// Signing in is rare; the cache fills again.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

namespace kestrel::gtk {

void load_unstored(WebKitWebView* view, std::string_view url);

}  // namespace kestrel::gtk
