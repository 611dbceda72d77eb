// An in-memory windowing backend for unit tests (library kestrel_core_testing).
//
// It runs a real GLib main loop, on its own GMainContext, on the thread that
// calls init() (Builder::build does): that thread is the event-loop thread.
// Windows exist only in memory; every window operation is logged with the
// thread it ran on, and page callbacks (event delivery) are recorded.
//
// Typical use (everything on the test thread):
//   auto backend = std::make_shared<kestrel::testing::MemoryBackend>();
//   auto app = kestrel::Builder(backend).plugin(...).invoke_handler(...).build(context);
//   kestrel::WindowBuilder(app->handle(), "main", *kestrel::url::parse("https://example.com/"))
//       .build();
//   kestrel::Reply r = backend->call("main", "plugin:event|emit", {{"event", "x"}},
//                                    "https://example.com/");
//   backend->run_until([&] { return backend->page_callbacks().size() == 1; });
//
// Without App::run(), pump the loop with run_until()/pump(). With
// App::run_and_return(), the set-up step runs on the loop; quit through
// AppHandle::exit().
#pragma once

#include <glib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/backend.h"

namespace kestrel::testing {

// The local content host and content URL this backend reports.
inline constexpr std::string_view kMemoryLocalHost = "kestrel.localhost";
inline constexpr std::string_view kMemoryContentUrl = "http://kestrel.localhost/";
inline constexpr std::string_view kMemoryLocalPage = "http://kestrel.localhost/index.html";

struct WindowOp {
  std::string window;
  std::string op;   // "show", "hide", "unminimize", "set_focus", "close", "load_url"
  std::string arg;  // the URL of load_url
  std::thread::id thread;
};

struct PageCallback {
  std::string window;
  uint64_t frame_id = 0;
  uint64_t callback_id = 0;
  std::string payload_json;
  std::thread::id thread;
};

// Shared state of one pending page call.
struct PendingReply {
  std::optional<Reply> reply() const;
  int answers() const;  // how many times the sink was called (must stay <= 1)

  mutable std::mutex mutex;
  std::optional<Reply> value;
  int count = 0;
};

class MemoryBackend : public Backend {
 public:
  MemoryBackend();
  ~MemoryBackend() override;

  // Backend.
  Status init(const BackendConfig& config) override;
  std::string local_content_host() const override { return std::string(kMemoryLocalHost); }
  std::string content_url() const override { return std::string(kMemoryContentUrl); }
  std::vector<std::string> custom_schemes() const override { return {}; }
  Result<std::shared_ptr<WindowBackend>> create_window(const WindowSpec& spec,
                                                       WindowHooks hooks) override;
  bool post(std::function<void()> task) override;
  bool on_loop_thread() const override;
  int run(std::function<void()> ready) override;
  void quit(int status) override;

  // --- test helpers ---------------------------------------------------------
  // Injects a page call as if frame `frame_id` at `frame_url` in `window`
  // made it (any thread; delivered on the loop thread). The web view label is
  // the window label.
  std::shared_ptr<PendingReply> invoke(std::string window, std::string command, InvokeBody body,
                                       std::string frame_url = std::string(kMemoryLocalPage),
                                       uint64_t frame_id = 1);
  // invoke(), then pumps the loop until the reply is there (loop thread only).
  // Returns a failure reply "no reply" if none came within a generous bound.
  Reply call(std::string window, std::string command, Json args,
             std::string frame_url = std::string(kMemoryLocalPage), uint64_t frame_id = 1);
  // The same for a call described in full; it goes to the window of its
  // window label.
  std::shared_ptr<PendingReply> invoke(InvokeRequest request);
  Reply call(InvokeRequest request);
  // As call(), with the arguments as the page's JSON text, unread, as the
  // real transport hands them on.
  Reply call_text(std::string window, std::string command, std::string json_text,
                  std::string frame_url = std::string(kMemoryLocalPage));

  // Iterates the loop until `done()` holds; false if it did not within
  // `limit` (a safety net against hangs, not a timing assertion).
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Runs everything that is ready now.
  void pump();

  // Simulates the user closing window `label` (close request, then destroy
  // unless prevented). Returns true when it was destroyed.
  bool request_close(const std::string& label);
  // Simulates a new document in frame `frame_id` of window `label` (or the
  // frame going away), as the web process reports it (loop thread only).
  void replace_document(const std::string& label, uint64_t frame_id);
  // Makes post() fail from now on, as if the loop were gone.
  void stop_accepting_posts();

  std::vector<WindowOp> ops() const;
  std::vector<PageCallback> page_callbacks() const;
  std::vector<std::string> window_labels() const;
  std::optional<WindowSpec> window_spec(const std::string& label) const;
  const BackendConfig& config() const { return config_; }
  std::thread::id loop_thread() const { return loop_thread_; }

 private:
  class Window;
  friend class Window;
  void record(WindowOp op);
  void record(PageCallback callback);
  bool destroy(const std::string& label);
  static gboolean drain(gpointer self);

  BackendConfig config_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread::id loop_thread_;
  int exit_status_ = 0;

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  bool drain_scheduled_ = false;
  bool accepting_ = true;
  std::vector<WindowOp> ops_;
  std::vector<PageCallback> callbacks_;
  std::map<std::string, std::shared_ptr<Window>> windows_;
};

}  // namespace kestrel::testing
