#include "framework/gtk/unstored_load.h"

#include <memory>
#include <string>
#include <string_view>

#include "framework/base/gobject_ptr.h"
#include "framework/core/ipc_messages.h"

namespace kestrel::gtk {
namespace {

enum class Phase {
  idle,       // the cache has its room
  emptying,   // the cache's room is taken and it is being emptied
  requested,  // the load is asked for
  loading,    // the load's navigation has been decided on
  shown,      // the load has ended; the cache keeps no room for the rest of the run
};

}  // namespace

struct UnstoredState {
  std::string url;
  Phase phase = Phase::idle;
};

namespace {

WebKitWebsiteDataManager* data_manager(WebKitWebView* view) {
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
  return session ? webkit_network_session_get_website_data_manager(session) : nullptr;
}

void start_load(WebKitWebView* view, const std::string& url) {
  g_autoptr(WebKitURIRequest) request = webkit_uri_request_new(url.c_str());
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    // The network cache stores no answer to a request that says no-store,
    // whatever the answer's own headers say (a cacheable page, a permanent
    // redirect).
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, ipc::kUnstoredLoadHeader, "1");
  }
  webkit_web_view_load_request(view, request);
}

// The view, held weakly while the network process works.
class WeakView {
 public:
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }
  ~WeakView() { g_weak_ref_clear(&ref_); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
  GObjectPtr<WebKitWebView> get() {
    return adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&ref_)));
  }

 private:
  GWeakRef ref_;
};

// A load waiting for the network process to empty the cache.
struct PendingLoad {
  WeakView view;
  std::weak_ptr<UnstoredState> state;  // gone with its owner
};

// The network process empties the cache after it took the new cache model
// (both go the same way, in order): from here on the cache keeps nothing.
void emptied(GObject* manager, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
  std::unique_ptr<PendingLoad> pending(static_cast<PendingLoad*>(data));
  GObjectPtr<WebKitWebView> view = pending->view.get();
  std::shared_ptr<UnstoredState> state = pending->state.lock();
  if (!view || !state) return;
  if (state->phase == Phase::emptying) {
    state->phase = Phase::requested;
    start_load(view.get(), state->url);
  }
}

}  // namespace

void UnstoredLoad::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  UnstoredState* state = static_cast<UnstoredLoad*>(self)->state_.get();
  if (state->phase == Phase::loading &&
      (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)) {
    state->phase = Phase::shown;
  }
}

gboolean UnstoredLoad::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  UnstoredState* state = static_cast<UnstoredLoad*>(self)->state_.get();
  // The load's own navigation: the web process reports the events of any
  // earlier load before it asks about this one.
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (state->phase == Phase::requested && uri && uri == state->url) state->phase = Phase::loading;
  return FALSE;
}

UnstoredLoad::UnstoredLoad(WebKitWebView* view)
    : view_(view), state_(std::make_shared<UnstoredState>()) {}

UnstoredLoad::~UnstoredLoad() { g_signal_handlers_disconnect_by_data(view_, this); }

void UnstoredLoad::load(std::string_view url) {
  WebKitWebView* view = view_;
  UnstoredState* state = state_.get();
  WebKitWebContext* context = webkit_web_view_get_context(view);
  // No room: the network cache stores nothing at all, from here to the end
  // of the run.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  state->url = std::string(url);
  state->phase = Phase::emptying;
  WebKitWebsiteDataManager* data = data_manager(view);
  if (!data) {
    state->phase = Phase::requested;
    start_load(view, state->url);
    return;
  }
  webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_DISK_CACHE, 0, nullptr, emptied,
                                    new PendingLoad{WeakView(view), state_});
}

}  // namespace kestrel::gtk
