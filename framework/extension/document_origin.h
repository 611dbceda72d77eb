// Whether a document speaks for the origin its URL names. A document's own
// security origin can differ from its URL's: a sandboxed frame, a page served
// with a CSP sandbox, or a data: document has an opaque origin ("null"),
// whatever URL it was loaded from.
#pragma once

#include <string_view>

namespace kestrel::extension {

// `document_origin` is the document's own origin as WebKit serialises it
// (self.origin); `document_url` the document's URL. True only when the first
// is a tuple origin with the scheme, host and port of the second. An opaque
// origin is the origin of no URL.
bool has_own_url_origin(std::string_view document_origin, std::string_view document_url);

}  // namespace kestrel::extension
