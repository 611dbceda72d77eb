// Tells main-frame document loads from every other request, as the web
// process sees them at send-request time.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel::extension {

// `fetch_dest` is the request's Sec-Fetch-Dest header, when present ("document"
// for a main-frame load, "iframe" for a sub-frame). Fetch metadata is only sent
// to potentially trustworthy URLs; without it (plain-http foreign hosts,
// mailto:, tel:) a main-frame load is recognised by the page URI, which already
// equals the request URI at that point while a sub-frame's does not.
bool is_main_frame_document_load(std::optional<std::string_view> fetch_dest,
                                 std::optional<std::string_view> page_uri,
                                 std::string_view request_uri);

}  // namespace kestrel::extension
