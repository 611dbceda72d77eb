#include "framework/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <system_error>

#include "framework/core/startup_mark.h"
#include "framework/gtk/download_notices.h"
#include "framework/gtk/download_prompt.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/loop_queue.h"
#include "framework/gtk/rendering_choice.h"
#include "framework/gtk/tray_host_presence.h"
#include "framework/gtk/web_session.h"
#include "framework/gtk/web_view_setup.h"
#include "framework/gtk/window_icon.h"

namespace kestrel::gtk {
namespace {

bool start_web_process_early() {
#ifdef KESTREL_STARTUP_MARKS
  // The start-up benchmark's build can also be timed without the early view.
  return g_getenv("KESTREL_BENCH_LATE_WEB_VIEW") == nullptr;
#else
  return true;
#endif
}

class GtkBackend : public Backend, public std::enable_shared_from_this<GtkBackend> {
 public:
  explicit GtkBackend(GtkBackendOptions options) : options_(std::move(options)) {}
  ~GtkBackend() override {
    if (loop_) loop_->close();
  }

  Status init(const BackendConfig& config) override {
    // X11 desktops match a window to its desktop entry by WM_CLASS, which GTK
    // takes from the program name: make it the application identifier, the
    // entry's name. Set before the display opens.
    if (g_application_id_is_valid(config.app_identifier.c_str())) {
      g_set_prgname(config.app_identifier.c_str());
    }
    RenderingChoice rendering = RenderingChoice::before_toolkit_start();
    if (!gtk_init_check())
      return fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
    startup_mark("display open");
    rendering.after_toolkit_start();
    config_ = config;
    for (auto script : config.global_api_scripts) scripts_.every_frame.emplace_back(script);
    for (const auto& script : config.plugin_page_scripts) scripts_.every_frame.push_back(script);

    WebSessionConfig web;
    web.app_identifier = config.app_identifier;
    web.web_extension_dir = options_.web_extension_dir.dir;
    web.web_extension_searched = options_.web_extension_dir.searched;
    web.local_asset = config.local_asset;
    web.rendering = rendering;
    // The names under which calls count as local content (see
    // local_content_host and custom_schemes): no page may come from them.
    web.local_host_names.push_back(local_content_host());
    for (const auto& scheme : custom_schemes()) {
      std::string name = scheme + ".localhost";
      if (name != web.local_host_names.front()) web.local_host_names.push_back(std::move(name));
    }
    auto session = WebSession::create(std::move(web));
    if (!session) return fail(session.error());
    session_ = std::move(*session);
    downloads_ = std::make_unique<DownloadPrompt>(
        session_->network(), make_native_save_chooser(),
        notify_on_desktop(config.product_name, config.app_identifier));
    startup_mark("network session ready");
    // The web process launches while the plug-ins and the set-up step run;
    // the first window takes the view over.
    if (start_web_process_early()) started_view_ = start_web_view(*session_);
    // Loading the icon theme is the toolkit's work of some tens of
    // milliseconds: done while the web process launches, before any window.
    if (g_application_id_is_valid(config.app_identifier.c_str())) {
      use_window_icons(config.app_identifier);
    }

    const char* id = g_application_id_is_valid(config.app_identifier.c_str())
                         ? config.app_identifier.c_str()
                         : nullptr;
    // Every launch is its own process with its own window and tray icon.
    application_ = adopt(gtk_application_new(id, G_APPLICATION_NON_UNIQUE));
    loop_ = std::make_shared<LoopQueue>(g_main_context_default());
    tray_hosts_ = std::make_shared<TrayHostPresence>();
    return {};
  }

  std::string local_content_host() const override {
    return std::string(kLocalScheme) + ".localhost";
  }
  std::string content_url() const override { return kContentUrl; }
  std::vector<std::string> custom_schemes() const override { return {kLocalScheme}; }

  Result<std::shared_ptr<WindowBackend>> create_window(const WindowSpec& spec,
                                                       WindowHooks hooks) override {
    if (!session_) return fail("the backend is not initialised");
    auto window = GtkWindowBackend::create(spec, std::move(hooks), *session_, scripts_, loop_,
                                           application_.get(), std::move(started_view_),
                                           config_.product_name);
    if (!window) return fail(window.error());
    // A window closed to a tray that is not there ends the program, as the
    // tray's quit would.
    (*window)->follow_tray_hosts(tray_hosts_, [backend = weak_from_this()] {
      if (auto self = backend.lock()) self->quit(0);
    });
    return std::shared_ptr<WindowBackend>(std::move(*window));
  }

  bool post(std::function<void()> task) override { return loop_ && loop_->post(std::move(task)); }

  bool on_loop_thread() const override { return g_main_context_is_owner(g_main_context_default()); }

  int run(std::function<void()> ready) override {
    if (!application_) return 1;
    ready_ = std::move(ready);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
    int status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
    loop_->close();
    return quit_requested_ ? exit_status_ : status;
  }

  void quit(int status) override {
    exit_status_ = status;
    quit_requested_ = true;
    if (application_) g_application_quit(G_APPLICATION(application_.get()));
  }

 private:
  static void on_activate(GApplication* application, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    if (self->activated_) return;
    self->activated_ = true;
    // Windows may be hidden to the tray: the application lives until quit().
    g_application_hold(application);
    if (self->ready_) self->ready_();
    // A program whose set-up step made no window keeps no idle web process.
    self->started_view_.reset();
  }

  GtkBackendOptions options_;
  BackendConfig config_;
  PageScripts scripts_;
  std::unique_ptr<WebSession> session_;
  // Declared after the session, so it is gone before the session is.
  std::unique_ptr<DownloadPrompt> downloads_;
  GObjectPtr<WebKitWebView> started_view_;  // until the first window takes it
  GObjectPtr<GtkApplication> application_;
  std::shared_ptr<LoopQueue> loop_;
  std::shared_ptr<TrayHostPresence> tray_hosts_;
  std::function<void()> ready_;
  bool activated_ = false;
  bool quit_requested_ = false;
  int exit_status_ = 0;
};

bool has_module(const std::filesystem::path& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".so") return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<Backend> make_gtk_backend(GtkBackendOptions options) {
  return std::make_shared<GtkBackend>(std::move(options));
}

WebExtensionDir find_web_extension_dir(std::string_view name, std::string_view build_dir_fallback) {
  WebExtensionDir found;
  auto look_in = [&](const std::filesystem::path& candidate) {
    found.searched.push_back(candidate.lexically_normal().string());
    if (has_module(candidate)) found.dir = found.searched.back();
    return !found.dir.empty();
  };
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto dir = exe.parent_path();
    for (const auto& candidate :
         {dir / "web-extensions" / name, dir / ".." / "lib" / "kestrel" / name}) {
      if (look_in(candidate)) return found;
    }
  }
  if (!build_dir_fallback.empty()) {
    // kestrel_use_web_extension passes the build folder relative to the
    // executable's, so an installed program carries no build path.
    std::filesystem::path fallback(build_dir_fallback);
    if (fallback.is_relative() && !error) fallback = exe.parent_path() / fallback;
    if (fallback.is_absolute()) look_in(fallback);
  }
  return found;
}

}  // namespace kestrel::gtk
