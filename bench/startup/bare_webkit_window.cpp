// The baseline of the start-up benchmark: a bare GTK 4 window holding one
// WebKitGTK web view that loads the URL it is given, and nothing else.
//
//   bare_webkit_window URL [--config=KEY[=VALUE],...] [--bridge]
//
// --config chooses the rendering and process settings, so that the driver can
// time the window as it comes and as well configured as a bare window can be:
//   default          nothing changed
//   gsk=NAME         GTK renderer (GSK_RENDERER: cairo, gl, ngl, vulkan)
//   gdk-nogl         GTK sets up no GL at all (GDK_DEBUG=gl-disable)
//   hw=never|always  WebKit hardware acceleration policy
//   skia-cpu         WebKit paints with Skia on the CPU
//   no-dmabuf        WebKit hands frames over in shared memory, not DMA-BUF
//   cache=viewer|document|browser   web context cache model
//   trace            wall-clock marks of the start-up steps on standard error
// --bridge answers the page's script message "bench" with true, the bare
// form of a page-to-native call with a reply.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct WindowConfig {
  std::optional<WebKitHardwareAccelerationPolicy> acceleration;
  std::optional<WebKitCacheModel> cache_model;
};

// trace: wall-clock marks of the start-up steps on standard error, to be
// set against the driver's process start time.
bool g_trace = false;

void mark(const char* what) {
  if (g_trace) std::fprintf(stderr, "mark %.1f %s\n", g_get_real_time() / 1000.0, what);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static const char* const kNames[] = {"load provisional", "load redirected", "load committed",
                                       "load finished"};
  mark(kNames[event]);
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Environment settings must be in place before GTK and WebKit start, so the
// configuration is applied in two steps: variables now, objects later.
bool read_config(std::string_view text, WindowConfig& config) {
  for (const std::string& item : split(text, ',')) {
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "default") {
    } else if (key == "trace") {
      g_trace = true;
    } else if (key == "gsk") {
      g_setenv("GSK_RENDERER", value.c_str(), TRUE);
    } else if (key == "gdk-nogl") {
      g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    } else if (key == "hw" && (value == "never" || value == "always")) {
      config.acceleration = value == "never" ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    } else if (key == "skia-cpu") {
      g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", TRUE);
    } else if (key == "no-dmabuf") {
      g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    } else if (key == "cache" && value == "viewer") {
      config.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
    } else if (key == "cache" && value == "document") {
      config.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    } else if (key == "cache" && value == "browser") {
      config.cache_model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
    } else {
      std::fprintf(stderr, "bare_webkit_window: unknown setting \"%s\"\n", item.c_str());
      return false;
    }
  }
  return true;
}

gboolean answer_bench_message(WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, gpointer) {
  g_autoptr(JSCValue) answer = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
  webkit_script_message_reply_return_value(reply, answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_webkit_window URL [--config=...] [--bridge]\n");
    return 2;
  }
  const char* url = argv[1];
  WindowConfig config;
  bool bridge = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--config=")) {
      if (!read_config(arg.substr(9), config)) return 2;
    } else if (arg == "--bridge") {
      bridge = true;
    } else {
      std::fprintf(stderr, "bare_webkit_window: unknown argument \"%s\"\n", argv[i]);
      return 2;
    }
  }

  mark("main");
  gtk_init();
  mark("display open");
  // What the view would take by itself, taken here so that it can be timed.
  webkit_network_session_get_default();
  mark("network session ready");
  if (config.cache_model) {
    webkit_web_context_set_cache_model(webkit_web_context_get_default(), *config.cache_model);
  }

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  if (bridge) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench",
                     G_CALLBACK(answer_bench_message), nullptr);
  }
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  if (config.acceleration) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), *config.acceleration);
  }

  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKit window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_child(GTK_WINDOW(window), view);

  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  mark("load started");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_window_present(GTK_WINDOW(window));
  mark("window presented");
  g_main_loop_run(loop);
  return 0;
}
