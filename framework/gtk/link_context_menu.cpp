/*
 * Rewrites each WebKit context menu before it shows. fit_context_menu walks a copy of the item
 * list, swaps WebKit's open-in-new-window item for one that hands the link to the system's default
 * handler when new_window_hand_out returns a URL for it, and removes the items that would open a
 * new window or open the link in place. drop_stray_separators then tidies the separators those
 * removals leave behind. ContextMenuFit holds only the view, so that its destructor can disconnect
 * the handler the window connected with it as data.
 */
#include "framework/gtk/link_context_menu.h"

#include <gio/gio.h>

#include <optional>
#include <string>

#include "framework/base/gobject_ptr.h"
#include "framework/gtk/new_window_default.h"

namespace kestrel::gtk {
namespace {

// WebKit's own label, in WebKit's own translation.
constexpr const char* kWebKitTextDomain = "WebKitGTK-6.0";
// This must match WebKit's own msgid exactly, or g_dgettext finds no translation in that domain.
constexpr const char* kOpenInNewWindowLabel = "Open Link in New _Window";

// True for plain Open Link and for the image, frame, video and audio new-window actions;
// fit_context_menu removes every one of them.
bool opens_a_window_never_made(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return true;
    default:
      return false;
  }
}

void on_open_in_new_window(GSimpleAction*, GVariant* url, gpointer) {
  // The item's target string arrives as the parameter. The launch has no callback, so a failure to
  // open the URL goes unreported.
  g_app_info_launch_default_for_uri_async(g_variant_get_string(url, nullptr), nullptr, nullptr,
                                          nullptr, nullptr);
}

// The item that hands `url` out in place of WebKit's new window.
WebKitContextMenuItem* hand_out_item(const std::string& url) {
  auto action = adopt(g_simple_action_new("open-link-in-new-window", G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_open_in_new_window), nullptr);
  return webkit_context_menu_item_new_from_gaction(
      G_ACTION(action.get()), g_dgettext(kWebKitTextDomain, kOpenInNewWindowLabel),
      g_variant_new_string(url.c_str()));
}

bool is_separator(WebKitContextMenuItem* item) {
  return webkit_context_menu_item_is_separator(item);
}

// No separator first, last or next to another once items are gone.
void drop_stray_separators(WebKitContextMenu* menu) {
  // Works on a copy because each removal changes the menu's own list. Example: separator, item,
  // separator, separator, item, separator becomes item, separator, item. The first has no item
  // before it, the fourth follows a pending one, and the last is still pending when the loop ends.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool after_item = false;
  WebKitContextMenuItem* pending = nullptr;
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (!is_separator(item)) {
      after_item = true;
      pending = nullptr;
    } else if (!after_item || pending) {
      webkit_context_menu_remove(menu, item);
    } else {
      pending = item;
    }
  }
  if (pending) webkit_context_menu_remove(menu, pending);
  g_list_free(items);
}

}  // namespace

void fit_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const char* link = hit ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  const std::optional<std::string> hand_out =
      link ? new_window_hand_out(link, /*user_gesture=*/true, "") : std::nullopt;
  // Copied because items are inserted and removed during the walk. position follows the item's
  // index in the live menu: a swap inserts and then removes, so the index stays put. A removal
  // steps it back, so the next ++ lands on the item that moved up.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  gint position = 0;
  for (GList* it = items; it; it = it->next, ++position) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW && hand_out) {
      webkit_context_menu_insert(menu, hand_out_item(*hand_out), position);
      webkit_context_menu_remove(menu, item);
    } else if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW ||
               opens_a_window_never_made(action)) {
      webkit_context_menu_remove(menu, item);
      --position;
    }
  }
  g_list_free(items);
  drop_stray_separators(menu);
}

ContextMenuFit::~ContextMenuFit() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean ContextMenuFit::on_context_menu(WebKitWebView*, WebKitContextMenu* menu,
                                         WebKitHitTestResult* hit, gpointer) {
  fit_context_menu(menu, hit);
  // FALSE lets WebKit show the menu as changed here.
  return FALSE;  // the menu shows
}

}  // namespace kestrel::gtk
