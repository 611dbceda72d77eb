#include "framework/extension/unstored_documents.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/ipc_messages.h"

namespace kestrel::extension {
namespace {

constexpr const char* kUrlsKey = "kestrel-unstored-document-urls";
// A page marks one load per sign-in; a few are plenty to remember. The
// newest come last.
constexpr size_t kRememberedUrls = 8;

using Urls = std::vector<std::string>;

Urls& urls_of(WebKitWebPage* page) {
  auto* urls = static_cast<Urls*>(g_object_get_data(G_OBJECT(page), kUrlsKey));
  if (!urls) {
    urls = new Urls;
    g_object_set_data_full(G_OBJECT(page), kUrlsKey, urls,
                           [](gpointer p) { delete static_cast<Urls*>(p); });
  }
  return *urls;
}

}  // namespace

void keep_unstored_url_in(WebKitWebPage* page, WebKitURIRequest* request, bool main_document) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (!headers) return;
  if (soup_message_headers_get_one(headers, ipc::kUnstoredLoadHeader)) {
    soup_message_headers_remove(headers, ipc::kUnstoredLoadHeader);
    // Only the window marks a main-frame load; a page's own request that
    // carries the header names nothing to keep.
    if (!main_document) return;
    Urls& urls = urls_of(page);
    std::string url = webkit_uri_request_get_uri(request);
    if (std::find(urls.begin(), urls.end(), url) != urls.end()) return;
    if (urls.size() == kRememberedUrls) urls.erase(urls.begin());
    urls.push_back(std::move(url));
    return;
  }
  const char* referer = soup_message_headers_get_one(headers, "Referer");
  if (!referer) return;
  auto* urls = static_cast<Urls*>(g_object_get_data(G_OBJECT(page), kUrlsKey));
  // A Referer never has a fragment, and neither has a marked URL.
  if (urls && std::find(urls->begin(), urls->end(), std::string_view(referer)) != urls->end()) {
    soup_message_headers_remove(headers, "Referer");
  }
}

}  // namespace kestrel::extension
