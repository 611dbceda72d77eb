#include "framework/extension/document_origin.h"

#include "framework/url/url.h"

namespace kestrel::extension {

bool has_own_url_origin(std::string_view document_origin, std::string_view document_url) {
  // "null" is no URL, so an opaque origin never parses.
  auto origin = url::parse(document_origin);
  auto page = url::parse(document_url);
  if (!origin || !page || !origin->has_host() || !page->has_host()) return false;
  // Both texts come from the same parser, so equal parts mean equal origins;
  // the scheme's default port is "" in both.
  return origin->scheme() == page->scheme() && origin->hostname() == page->hostname() &&
         origin->port() == page->port();
}

}  // namespace kestrel::extension
