// Windows with one web view each, as the program sees them. All operations are
// usable from any thread: on the event-loop thread they run at once, from any
// other thread they are posted to the loop and run there in the order made.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/json.h"
#include "framework/core/result.h"
#include "framework/url/url.h"

namespace kestrel {

class AppHandle;
class WindowBackend;

struct WindowEvent {
  enum class Kind { close_requested, destroyed, focused, unfocused, resized, moved };
  Kind kind = Kind::close_requested;
  // For close_requested: call to keep the window open.
  std::function<void()> prevent_close;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

// The navigation policy of a window's main frame. `goes_ahead` must be a pure
// function of the URL (the web process runs the same decision before a
// request is sent); `on_navigation` runs in the program with its side effects
// and answers whether the navigation goes ahead.
using NavigationHandler = std::function<bool(const url::Url&)>;

// What the window builder collects; the backend creates the window from it.
struct WindowSpec {
  std::string label;
  std::string url;  // external start URL (already parsed by the caller)
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<std::pair<double, double>> min_inner_size;
  std::optional<std::string> user_agent;
  std::optional<std::string> main_frame_script;  // document-start, main frame only
  NavigationHandler on_navigation;               // main-frame navigations only
  bool visible = true;
};

// Handle to one window; cheap to copy.
class Window {
 public:
  Window(std::shared_ptr<AppHandle> app, std::shared_ptr<WindowBackend> backend);

  const std::string& label() const;

  Status show() const;
  Status hide() const;
  Status unminimize() const;
  Status set_focus() const;
  Status close() const;
  Status load_url(const url::Url& target) const;
  // Loads `target` asking that nothing of the load be kept in the web
  // cache: for a page whose URL carries a secret.
  Status load_url_unstored(const url::Url& target) const;

  // Registers the handler of every event of this window (one per window; a
  // later call replaces it).
  void on_window_event(WindowEventHandler handler) const;

  std::shared_ptr<WindowBackend> backend() const { return backend_; }

 private:
  Status run(std::function<Status(WindowBackend&)> op) const;
  std::shared_ptr<AppHandle> app_;
  std::shared_ptr<WindowBackend> backend_;
};

}  // namespace kestrel
