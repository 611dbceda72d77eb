#include "framework/gtk/blank_page_return.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/gtk/blank_page_step.h"

namespace kestrel::gtk {

struct ReturnState {
  ShowErrorPage show_error_page;
  // The last page the main frame committed, blank pages aside, and the one
  // before it.
  std::string last;
  std::string before_last;
  // The load under way has committed its document.
  bool committed = false;
  // The window's error page was asked for, and is what the window shows.
  bool error_page_asked = false;
  bool on_error_page = false;
  RecentReturns returns;
};

namespace {

std::optional<std::string_view> item_uri(WebKitBackForwardListItem* item) {
  if (!item) return std::nullopt;
  const char* uri = webkit_back_forward_list_item_get_uri(item);
  return uri ? std::optional<std::string_view>(uri) : std::nullopt;
}

struct PendingStep {
  GWeakRef view;
  std::weak_ptr<ReturnState> state;  // gone with its owner
  BlankPageStep step;
  std::string uri;  // the page to load, or the one the error page stands for
};

bool show_error_page(ReturnState& state, const std::string& uri) {
  if (!state.show_error_page || !state.show_error_page(uri)) return false;
  state.error_page_asked = true;
  return true;
}

// Outside WebKit's signal, so the step starts a load of its own.
gboolean take_step(gpointer data) {
  auto* pending = static_cast<PendingStep*>(data);
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&pending->view));
  // Nothing is done once the view or the watch is gone.
  std::shared_ptr<ReturnState> state = pending->state.lock();
  if (view && state) {
    switch (pending->step) {
      case BlankPageStep::go_back:
        webkit_web_view_go_back(view);
        break;
      case BlankPageStep::go_forward:
        webkit_web_view_go_forward(view);
        break;
      case BlankPageStep::load_last:
        webkit_web_view_load_uri(view, pending->uri.c_str());
        break;
      case BlankPageStep::show_error:
        show_error_page(*state, pending->uri);
        break;
      case BlankPageStep::stay:
        break;
    }
  }
  if (view) g_object_unref(view);
  g_weak_ref_clear(&pending->view);
  delete pending;
  return G_SOURCE_REMOVE;
}

// Leaves what the main frame shows for `last`; `leaving` names the page of
// the window's own that it leaves, if any.
void leave(WebKitWebView* view, const std::shared_ptr<ReturnState>& owned, const std::string& last,
           const std::string& leaving) {
  ReturnState& state = *owned;
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
  const bool may_return = last.empty() || state.returns.take(RecentReturns::Clock::now());
  BlankPageStep step = blank_page_step(item_uri(webkit_back_forward_list_get_back_item(history)),
                                       item_uri(webkit_back_forward_list_get_forward_item(history)),
                                       last, !leaving.empty(), may_return, state.on_error_page);
  if (step == BlankPageStep::stay) return;
  auto* pending = new PendingStep{{}, owned, step, last.empty() ? leaving : last};
  g_weak_ref_init(&pending->view, view);
  g_idle_add(take_step, pending);
}

// Refusals of WebKit's own (a redirect to about:blank or data:, a type the
// view cannot show), for which it would show a bare page of its own text.
// Stopped loads and downloads are no refusal.
bool refused_by_webkit(const GError* error) {
  return error && error->domain == WEBKIT_POLICY_ERROR &&
         error->code != WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
}

}  // namespace

BlankPageReturn::BlankPageReturn(WebKitWebView* view, ShowErrorPage show_error_page)
    : view_(view), state_(std::make_shared<ReturnState>()) {
  state_->show_error_page = std::move(show_error_page);
}

BlankPageReturn::~BlankPageReturn() { g_signal_handlers_disconnect_by_data(view_, this); }

void BlankPageReturn::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  const std::shared_ptr<ReturnState>& owned = static_cast<BlankPageReturn*>(self)->state_;
  ReturnState* state = owned.get();
  if (event == WEBKIT_LOAD_STARTED) state->committed = false;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  state->committed = true;
  const char* committed = webkit_web_view_get_uri(view);
  if (!committed) return;
  if (!is_blank_page(committed)) {
    state->on_error_page = std::exchange(state->error_page_asked, false);
    if (state->last != committed) state->before_last = std::move(state->last);
    state->last = committed;
    return;
  }
  leave(view, owned, state->last, {});
  state->on_error_page = false;
}

gboolean BlankPageReturn::on_load_failed(WebKitWebView* view, WebKitLoadEvent, char*, GError* error,
                                         gpointer self) {
  if (!refused_by_webkit(error)) return FALSE;
  const std::shared_ptr<ReturnState>& owned = static_cast<BlankPageReturn*>(self)->state_;
  ReturnState* state = owned.get();
  // Refused before it committed: the page shown stays.
  if (!state->committed) return TRUE;
  // The refused load's own document is shown: back to the page before it.
  std::string refused = std::move(state->last);
  state->last = std::move(state->before_last);
  state->before_last.clear();
  // Without one, the error page takes the failed load's place, as for a
  // failure of the network (its Retry then loads the page anew).
  if (state->last.empty() && show_error_page(*state, refused)) {
    return TRUE;
  }
  leave(view, owned, state->last, refused);
  return TRUE;
}

}  // namespace kestrel::gtk
