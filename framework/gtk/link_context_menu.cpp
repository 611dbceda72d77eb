#include "framework/gtk/link_context_menu.h"

namespace kestrel::gtk {
namespace {

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  remove_open_link_here(menu);
  return FALSE;  // the rest of the menu shows as WebKit built it
}

}  // namespace

void remove_open_link_here(WebKitContextMenu* menu) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
}

void drop_open_link_here(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace kestrel::gtk
