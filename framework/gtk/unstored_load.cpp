#include "framework/gtk/unstored_load.h"

#include <string>

namespace kestrel::gtk {
namespace {

constexpr const char* kStateKey = "kestrel-unstored-load";

// Per web view: how many more main-frame loads end with a clearing.
struct UnstoredState {
  int clearings_left = 0;
};

// Empties the network cache on disk. Clearing only what it took in since a
// point in time leaves the records of which resources a page loaded, and
// those are what hold the page's URL.
void clear_disk_cache(WebKitWebView* view) {
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
  if (!session) return;
  WebKitWebsiteDataManager* data = webkit_network_session_get_website_data_manager(session);
  webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_DISK_CACHE, 0, nullptr, nullptr,
                                    nullptr);
}

// The cache writes its records a little after it took them in: each
// clearing is done at once and again a few seconds later.
constexpr guint kLateClearingSeconds = 3;

struct LateClearing {
  GWeakRef view;
};

gboolean clear_late(gpointer data) {
  auto* late = static_cast<LateClearing*>(data);
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&late->view))) {
    clear_disk_cache(view);
    g_object_unref(view);
  }
  return G_SOURCE_REMOVE;
}

void finished_main_frame_load(WebKitWebView* view) {
  auto* state = static_cast<UnstoredState*>(g_object_get_data(G_OBJECT(view), kStateKey));
  if (!state || state->clearings_left == 0) return;
  --state->clearings_left;
  clear_disk_cache(view);
  auto* late = new LateClearing{};
  g_weak_ref_init(&late->view, view);
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kLateClearingSeconds, clear_late, late,
                             [](gpointer data) {
                               auto* late = static_cast<LateClearing*>(data);
                               g_weak_ref_clear(&late->view);
                               delete late;
                             });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) finished_main_frame_load(view);
}

}  // namespace

void load_unstored(WebKitWebView* view, std::string_view url) {
  auto* state = static_cast<UnstoredState*>(g_object_get_data(G_OBJECT(view), kStateKey));
  if (!state) {
    state = new UnstoredState;
    g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                           [](gpointer p) { delete static_cast<UnstoredState*>(p); });
    // load-changed also ends a failed load with WEBKIT_LOAD_FINISHED.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  }
  // The load itself, and the page after it.
  state->clearings_left = 2;

  g_autoptr(WebKitURIRequest) request = webkit_uri_request_new(std::string(url).c_str());
  // The network cache stores no response to a request that says no-store,
  // whatever the response's own headers say (a cacheable page, a permanent
  // redirect).
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
  }
  webkit_web_view_load_request(view, request);
}

}  // namespace kestrel::gtk
