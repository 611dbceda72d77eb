#include "framework/gtk/web_view_setup.h"

namespace kestrel::gtk {

GObjectPtr<WebKitWebView> new_web_view(const WebSession& session) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  session.rendering().apply(settings);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", session.context(), "network-session", session.network(),
      "user-content-manager", content, "settings", settings, nullptr));
  return adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
}

GObjectPtr<WebKitWebView> start_web_view(const WebSession& session) {
  auto view = new_web_view(session);
  webkit_web_view_load_uri(view.get(), "about:blank");
  return view;
}

void configure_web_view(WebKitWebView* view, const WindowSpec& spec,
                        const std::vector<std::string>& every_frame_scripts) {
  if (spec.user_agent) {
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view), spec.user_agent->c_str());
  }
  // Every frame: the global API and plug-in scripts in their order; then, in
  // the main frame only, the window's own document-start script. The
  // transport comes before all of them (the extension defines it when the
  // window object is cleared).
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  for (const auto& source : every_frame_scripts) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }
  if (spec.main_frame_script) {
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        spec.main_frame_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }
}

}  // namespace kestrel::gtk
