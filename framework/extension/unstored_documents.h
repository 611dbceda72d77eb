// Main-frame documents whose URL carries a secret (the UI process marks
// their load with ipc::kUnstoredLoadHeader): the requests they go on to make
// leave without a Referer, so the URL reaches no server and no cache record
// that keeps request headers (an answer that varies by Referer).
#pragma once

#include <webkit/webkit-web-process-extension.h>

namespace kestrel::extension {

// WebKitWebPage::send-request, for every request of every frame, before any
// rewriting. `main_document` says whether `request` loads the main frame's
// document.
void keep_unstored_url_in(WebKitWebPage* page, WebKitURIRequest* request, bool main_document);

}  // namespace kestrel::extension
