#include "framework/gtk/blank_page_return.h"

#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/blank_page_step.h"

namespace kestrel::gtk {
namespace {

constexpr const char* kStateKey = "kestrel-blank-page-return";

struct ReturnState {
  std::string last;  // the last page the main frame committed, blank pages aside
};

std::optional<std::string_view> item_uri(WebKitBackForwardListItem* item) {
  if (!item) return std::nullopt;
  const char* uri = webkit_back_forward_list_item_get_uri(item);
  return uri ? std::optional<std::string_view>(uri) : std::nullopt;
}

struct PendingStep {
  GWeakRef view;
  BlankPageStep step;
  std::string last;
};

// Outside WebKit's signal, so the step starts a load of its own.
gboolean take_step(gpointer data) {
  auto* pending = static_cast<PendingStep*>(data);
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&pending->view));
  if (view) {
    switch (pending->step) {
      case BlankPageStep::go_back:
        webkit_web_view_go_back(view);
        break;
      case BlankPageStep::go_forward:
        webkit_web_view_go_forward(view);
        break;
      case BlankPageStep::load_last:
        webkit_web_view_load_uri(view, pending->last.c_str());
        break;
      case BlankPageStep::stay:
        break;
    }
    g_object_unref(view);
  }
  g_weak_ref_clear(&pending->view);
  delete pending;
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* state = static_cast<ReturnState*>(data);
  const char* committed = webkit_web_view_get_uri(view);
  if (!committed) return;
  if (!is_blank_page(committed)) {
    state->last = committed;
    return;
  }
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
  BlankPageStep step =
      blank_page_step(item_uri(webkit_back_forward_list_get_back_item(history)),
                      item_uri(webkit_back_forward_list_get_forward_item(history)), state->last);
  if (step == BlankPageStep::stay) return;
  auto* pending = new PendingStep{{}, step, state->last};
  g_weak_ref_init(&pending->view, view);
  g_idle_add(take_step, pending);
}

}  // namespace

void return_from_blank_pages(WebKitWebView* view) {
  auto* state = new ReturnState;
  g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                         [](gpointer p) { delete static_cast<ReturnState*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
}

}  // namespace kestrel::gtk
