/*
 * Classifies a request as a main-frame document load from its Sec-Fetch-Dest header or, when that
 * is absent, from the page URI.
 */
#include "framework/extension/main_frame_load.h"

namespace kestrel::extension {

bool is_main_frame_document_load(std::optional<std::string_view> fetch_dest,
                                 std::optional<std::string_view> page_uri,
                                 std::string_view request_uri) {
  if (fetch_dest) return *fetch_dest == "document";
  return page_uri && *page_uri == request_uri;
}

}  // namespace kestrel::extension
