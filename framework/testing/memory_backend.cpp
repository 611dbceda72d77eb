/*
 * Implements MemoryBackend. Windows are Window objects kept in windows_ by label, and each of
 * their operations is logged to the owning backend. Tasks from post() queue in posted_ and run
 * from one idle source on the backend's own GMainContext. invoke() pairs a PendingReply with a
 * ReplyChannel and hands the request to the window's on_invoke hook on the loop thread; call() and
 * run_until() iterate the context until the reply is there. mutex_ guards the queues, logs and
 * window map, and window hooks are always called with it released.
 */
#include "framework/testing/memory_backend.h"

#include "framework/base/handler_table.h"

namespace kestrel::testing {

// Read under the lock because the ReplyChannel in invoke() may write the value from any thread.
std::optional<Reply> PendingReply::reply() const {
  std::lock_guard lock(mutex);
  return value;
}

int PendingReply::answers() const {
  std::lock_guard lock(mutex);
  return count;
}

class MemoryBackend::Window : public WindowBackend {
 public:
  // visible_ can read spec_.visible because spec_ is declared, and so initialised, before
  // visible_.
  Window(MemoryBackend* owner, WindowSpec spec, WindowHooks hooks)
      : owner_(owner), spec_(std::move(spec)), hooks_(std::move(hooks)), visible_(spec_.visible) {}

  const std::string& label() const override { return spec_.label; }
  Status show() override {
    visible_ = true;
    return log("show");
  }
  Status hide() override {
    visible_ = false;
    return log("hide");
  }
  Status unminimize() override { return log("unminimize"); }
  Status set_focus() override { return log("set_focus"); }
  // Goes through request_close, so an on_event hook can prevent the close; success is returned
  // either way.
  Status close() override {
    (void)log("close");
    owner_->request_close(spec_.label);
    return {};
  }
  // Storing the URL in spec_ makes window_spec() show the last loaded URL.
  Status load_url(std::string_view url) override {
    spec_.url = std::string(url);
    return log("load_url", std::string(url));
  }
  // Answers only the commands in kQueries, from the window's stored spec and visibility; the
  // arguments are ignored and any other command yields nullopt.
  std::optional<Result<Json>> query(std::string_view command, const Json&) override {
    using Query = Json (*)(const Window&);
    static constexpr NamedHandler<Query> kQueries[] = {
        {"title", [](const Window& window) { return Json(window.spec_.title); }},
        {"is_visible", [](const Window& window) { return Json(window.visible_); }},
        {"inner_size",
         [](const Window& window) {
           return Json{{"width", window.spec_.width}, {"height", window.spec_.height}};
         }},
    };
    const Query* answer = find_handler<kQueries>(command);
    if (!answer) return std::nullopt;
    return Result<Json>((*answer)(*this));
  }
  // The thread id is stored so tests can check which thread delivered the callback.
  void call_page_callback(uint64_t frame_id, uint64_t callback_id,
                          std::string_view payload_json) override {
    owner_->record(PageCallback{spec_.label, frame_id, callback_id, std::string(payload_json),
                                std::this_thread::get_id()});
  }

  const WindowSpec& spec() const { return spec_; }
  const WindowHooks& hooks() const { return hooks_; }

 private:
  Status log(std::string op, std::string arg = {}) {
    owner_->record(
        WindowOp{spec_.label, std::move(op), std::move(arg), std::this_thread::get_id()});
    return {};
  }

  MemoryBackend* owner_;
  WindowSpec spec_;
  WindowHooks hooks_;
  bool visible_;
};

MemoryBackend::MemoryBackend() = default;

// Queued tasks and windows are dropped before the loop and context go. The context is popped only
// on the thread that pushed it in init(), since push and pop must pair on one thread.
MemoryBackend::~MemoryBackend() {
  {
    std::lock_guard lock(mutex_);
    posted_.clear();
    windows_.clear();
  }
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (context_ != nullptr) {
    if (std::this_thread::get_id() == loop_thread_) g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
}

// The calling thread becomes the loop thread: the context is pushed as its thread default and
// loop_thread_ is recorded. A second call fails without changing anything.
Status MemoryBackend::init(const BackendConfig& config) {
  if (context_ != nullptr) return fail("the memory backend was initialised twice");
  config_ = config;
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  loop_thread_ = std::this_thread::get_id();
  return {};
}

// On a duplicate label the new window is discarded and the existing one kept.
Result<std::shared_ptr<WindowBackend>> MemoryBackend::create_window(const WindowSpec& spec,
                                                                    WindowHooks hooks) {
  auto window = std::make_shared<Window>(this, spec, std::move(hooks));
  std::lock_guard lock(mutex_);
  if (windows_.contains(spec.label)) return fail("window " + spec.label + " exists");
  windows_[spec.label] = window;
  return std::shared_ptr<WindowBackend>(window);
}

// Swaps out every queued task and clears drain_scheduled_ under the lock, then runs the tasks
// without it, so a task can post again; such a post schedules a new idle source. For example,
// three posts before a drain give one idle source that runs all three in order.
gboolean MemoryBackend::drain(gpointer self) {
  auto* backend = static_cast<MemoryBackend*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(backend->mutex_);
    tasks.swap(backend->posted_);
    backend->drain_scheduled_ = false;  // later posts schedule the next round
  }
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

// Fails before init() and after stop_accepting_posts(). Only the first post since the last drain
// attaches an idle source; the context keeps its own reference, so ours is dropped.
bool MemoryBackend::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!accepting_ || context_ == nullptr) return false;
  posted_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, &MemoryBackend::drain, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  }
  return true;
}

bool MemoryBackend::on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

// `ready` lives on the heap until the source's destroy notify frees it after its single run. Once
// the loop quits, post() is refused.
int MemoryBackend::run(std::function<void()> ready) {
  auto* ready_fn = new std::function<void()>(std::move(ready));
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      ready_fn, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
  g_main_loop_run(loop_);
  stop_accepting_posts();  // the loop is gone
  return exit_status_;
}

// exit_status_ is set before quitting, so run() returns this status.
void MemoryBackend::quit(int status) {
  exit_status_ = status;
  g_main_loop_quit(loop_);
}

std::shared_ptr<PendingReply> MemoryBackend::invoke(std::string window, std::string command,
                                                    InvokeBody body, std::string frame_url,
                                                    uint64_t frame_id) {
  return invoke(InvokeRequest{.command = std::move(command),
                              .body = std::move(body),
                              .window_label = window,
                              .webview_label = window,
                              .frame_url = std::move(frame_url),
                              .frame_id = frame_id});
}

// The channel counts each answer but keeps only the first, then wakes the context so a blocked
// iteration in run_until checks its condition. The window is looked up at delivery time, so one
// destroyed in between gets the rejection "no window <label>". On the loop thread delivery is
// immediate; elsewhere it is posted.
std::shared_ptr<PendingReply> MemoryBackend::invoke(InvokeRequest request) {
  const std::string window = request.window_label;
  auto pending = std::make_shared<PendingReply>();
  GMainContext* context = context_;
  ReplyChannel channel([pending, context](Reply reply) {
    {
      std::lock_guard lock(pending->mutex);
      ++pending->count;
      if (!pending->value) pending->value = std::move(reply);
    }
    g_main_context_wakeup(context);
  });
  // mutable because the request and channel are moved into on_invoke, so this lambda is meant to
  // run once.
  auto deliver = [this, window, request = std::move(request), channel]() mutable {
    std::shared_ptr<Window> target;
    {
      std::lock_guard lock(mutex_);
      const auto it = windows_.find(window);
      if (it != windows_.end()) target = it->second;
    }
    if (!target) return channel.reject("no window " + window);
    target->hooks().on_invoke(std::move(request), std::move(channel));
  };
  if (on_loop_thread()) {
    deliver();
  } else {
    post(std::move(deliver));
  }
  return pending;
}

Reply MemoryBackend::call(std::string window, std::string command, Json args, std::string frame_url,
                          uint64_t frame_id) {
  return call(InvokeRequest{.command = std::move(command),
                            .body = InvokeBody(std::move(args)),
                            .window_label = window,
                            .webview_label = window,
                            .frame_url = std::move(frame_url),
                            .frame_id = frame_id});
}

// Blocks by iterating the loop itself, so it is meant for the loop thread; the default bound is 20
// seconds.
Reply MemoryBackend::call(InvokeRequest request) {
  auto pending = invoke(std::move(request));
  if (!run_until([&] { return pending->reply().has_value(); })) {
    return Reply::failure("no reply");
  }
  return *pending->reply();
}

Reply MemoryBackend::call_text(std::string window, std::string command, std::string json_text,
                               std::string frame_url) {
  auto pending =
      invoke(std::move(window), std::move(command),
             InvokeBody(JsonArgumentText::of(std::move(json_text))), std::move(frame_url));
  if (!run_until([&] { return pending->reply().has_value(); })) {
    return Reply::failure("no reply");
  }
  return *pending->reply();
}

// The 5 ms tick makes each blocking iteration return at least that often, so the deadline is
// checked and conditions set by other threads are seen. The deadline is checked only between
// iterations, so the wait can run past `limit` by up to one iteration.
bool MemoryBackend::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the loop now and then so that conditions set by other threads
  // without a wake-up are seen.
  GSource* tick = g_timeout_source_new(5);
  g_source_set_callback(
      tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, context_);
  bool ok = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(context_, TRUE);
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  return ok;
}

// Iterates without blocking until an iteration dispatches nothing.
void MemoryBackend::pump() {
  while (g_main_context_iteration(context_, FALSE)) {
  }
}

// The hook runs with the lock released, so it can call back into the backend. The result is false
// for an unknown label, a prevented close, or a window already destroyed by the hook.
bool MemoryBackend::request_close(const std::string& label) {
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    window = it->second;
  }
  bool prevented = false;
  WindowEvent request{WindowEvent::Kind::close_requested, [&prevented] { prevented = true; }};
  if (window->hooks().on_event) window->hooks().on_event(request);
  if (prevented) return false;
  return destroy(label);
}

// An unknown label is ignored.
void MemoryBackend::replace_document(const std::string& label, uint64_t frame_id) {
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return;
    window = it->second;
  }
  if (window->hooks().on_document_replaced) window->hooks().on_document_replaced(frame_id);
}

// The window is erased under the lock; the local shared_ptr keeps it alive while the destroyed
// event runs without the lock.
bool MemoryBackend::destroy(const std::string& label) {
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    window = it->second;
    windows_.erase(it);
  }
  if (window->hooks().on_event)
    window->hooks().on_event(WindowEvent{WindowEvent::Kind::destroyed, {}});
  return true;
}

void MemoryBackend::stop_accepting_posts() {
  std::lock_guard lock(mutex_);
  accepting_ = false;
}

void MemoryBackend::record(WindowOp op) {
  std::lock_guard lock(mutex_);
  ops_.push_back(std::move(op));
}

void MemoryBackend::record(PageCallback callback) {
  std::lock_guard lock(mutex_);
  callbacks_.push_back(std::move(callback));
}

std::vector<WindowOp> MemoryBackend::ops() const {
  std::lock_guard lock(mutex_);
  return ops_;
}

std::vector<PageCallback> MemoryBackend::page_callbacks() const {
  std::lock_guard lock(mutex_);
  return callbacks_;
}

// Labels come out in the map's order, sorted by label.
std::vector<std::string> MemoryBackend::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::optional<WindowSpec> MemoryBackend::window_spec(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second->spec();
}

}  // namespace kestrel::testing
