// What a windowing backend provides to the core (GTK 4 + WebKitGTK in the
// program, an in-memory one in unit tests). Everything here except post() is
// called on the event-loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/invoke.h"
#include "framework/core/json.h"
#include "framework/core/result.h"
#include "framework/core/window.h"

namespace kestrel {

// One window with its web view, as the backend implements it.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status close() = 0;
  virtual Status load_url(std::string_view url) = 0;
  // As load_url, with nothing of the load kept in a cache on disk. A backend
  // without one loads as load_url does.
  virtual Status load_url_unstored(std::string_view url) { return load_url(url); }
  // Answers the read-only window/web-view page commands it can ("title",
  // "is_visible", "inner_size", ...); nullopt when it cannot.
  virtual std::optional<Result<Json>> query(std::string_view command, const Json& args) = 0;
  // Calls the page callback `callback_id` registered in frame `frame_id` with
  // the JSON text `payload_json` (event delivery).
  virtual void call_page_callback(uint64_t frame_id, uint64_t callback_id,
                                  std::string_view payload_json) = 0;
};

// Callbacks the core gives the backend for a window.
struct WindowHooks {
  // A page call; the backend answers through `reply` (from any thread).
  std::function<void(InvokeRequest, ReplyChannel)> on_invoke;
  std::function<void(const WindowEvent&)> on_event;
  // The document of frame `frame_id` was replaced, or the frame is gone.
  std::function<void(uint64_t frame_id)> on_document_replaced;
};

// Settings the core hands the backend when the application is built.
struct BackendConfig {
  std::string app_identifier;
  std::string product_name;
  std::vector<std::string_view> global_api_scripts;  // added to every frame, in order
  std::vector<std::string> plugin_page_scripts;      // e.g. the link-click scripts
  // Serves the local content: path ("/index.html") to bytes.
  std::function<std::optional<std::vector<uint8_t>>(std::string_view path)> local_asset;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the event loop on the calling thread (which becomes the
  // event-loop thread). A failure is a build failure.
  virtual Status init(const BackendConfig& config) = 0;

  // Local content: host name, content URL and custom scheme names used to
  // classify the origin of page calls.
  virtual std::string local_content_host() const = 0;
  virtual std::string content_url() const = 0;
  virtual std::vector<std::string> custom_schemes() const = 0;

  virtual Result<std::shared_ptr<WindowBackend>> create_window(const WindowSpec& spec,
                                                               WindowHooks hooks) = 0;

  // Runs `task` on the event-loop thread, after earlier posted tasks. Thread-safe.
  // Returns false when the loop is gone and the task cannot be posted.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_loop_thread() const = 0;

  // Runs the loop; calls `ready` once when it is running. Returns the exit
  // status given to quit().
  virtual int run(std::function<void()> ready) = 0;
  virtual void quit(int status) = 0;
};

}  // namespace kestrel
