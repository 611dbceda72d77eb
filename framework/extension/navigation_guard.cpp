/*
 * Runs on each outgoing request: requests to reserved local hosts are rewritten to the blocked
 * URI, and main-frame document loads go to the navigation policy, which either reports them to the
 * UI process or has them rewritten to a refusal URI.
 */
#include "framework/extension/navigation_guard.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "framework/core/ipc_messages.h"
#include "framework/extension/local_host_names.h"
#include "framework/extension/main_frame_load.h"
#include "framework/extension/navigation_policy.h"

namespace kestrel::extension {

bool loads_main_frame_document(WebKitWebPage* page, WebKitURIRequest* request) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return false;
  std::optional<std::string_view> fetch_dest;
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    if (const char* dest = soup_message_headers_get_one(headers, "Sec-Fetch-Dest"))
      fetch_dest = dest;
  }
  std::optional<std::string_view> page_uri;
  if (const char* current = webkit_web_page_get_uri(page)) page_uri = current;
  return is_main_frame_document_load(fetch_dest, page_uri, uri);
}

void NavigationGuard::on_send_request(WebKitWebPage* page, WebKitURIRequest* request) const {
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return;
  std::string_view request_uri(uri);
  // A request already at a refusal URI passes untouched, so the policy never judges the refusal
  // scheme itself and never wraps it again.
  if (request_uri.starts_with(ipc::kRefusalPrefix)) return;
  if (targets_local_host_name(request_uri, local_host_names_)) {
    // The local-host check comes before the main-frame test, so sub-frame and subresource requests
    // to these names are blocked too.
    webkit_uri_request_set_uri(request, std::string(ipc::kBlockedUri).c_str());
    return;
  }

  if (!loads_main_frame_document(page, request)) return;

  if (kestrel_navigation_goes_ahead(request_uri.data(), request_uri.size())) {
    // Lets the window's navigation handler see the load as well.
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(ipc::kNavigationMessage, g_variant_new("(s)", uri)), nullptr,
        nullptr, nullptr);
    return;
  }
  std::string refused = ipc::refusal_uri(secret_, request_uri);
  webkit_uri_request_set_uri(request, refused.c_str());
}

}  // namespace kestrel::extension
