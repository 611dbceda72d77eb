// Window handles and window creation.
#include "framework/core/window.h"

#include <future>

#include "framework/core/app_core.h"
#include "framework/core/app_handle.h"
#include "framework/core/backend.h"
#include "framework/core/router.h"

namespace kestrel {

Window::Window(std::shared_ptr<AppHandle> app, std::shared_ptr<WindowBackend> backend)
    : app_(std::move(app)), backend_(std::move(backend)) {}

const std::string& Window::label() const { return backend_->label(); }

// On the main thread `op` runs at once and its Status is returned. From any other thread the only
// failure reported is a refused post. Success means the request was queued, not carried out.
Status Window::run(std::function<Status(WindowBackend&)> op) const {
  if (app_->on_main_thread()) return op(*backend_);
  // Off the loop thread the request is carried out later, in posting order;
  // its own outcome cannot come back to the caller.
  auto backend = backend_;
  if (!app_->core()->backend->post([backend, op = std::move(op)] { (void)op(*backend); })) {
    return fail("the event loop is not running");
  }
  return {};
}

Status Window::show() const {
  return run([](WindowBackend& w) { return w.show(); });
}
Status Window::hide() const {
  return run([](WindowBackend& w) { return w.hide(); });
}
Status Window::unminimize() const {
  return run([](WindowBackend& w) { return w.unminimize(); });
}
Status Window::set_focus() const {
  return run([](WindowBackend& w) { return w.set_focus(); });
}
Status Window::close() const {
  return run([](WindowBackend& w) { return w.close(); });
}
Status Window::load_url(const url::Url& target) const {
  // The href is copied into the closure because `target` may no longer exist when the posted
  // request runs.
  return run([href = std::string(target.href())](WindowBackend& w) { return w.load_url(href); });
}
Status Window::load_url_unstored(const url::Url& target) const {
  return run(
      [href = std::string(target.href())](WindowBackend& w) { return w.load_url_unstored(href); });
}

void Window::on_window_event(WindowEventHandler handler) const {
  auto core = app_->core();
  auto shared = std::make_shared<WindowEventHandler>(std::move(handler));
  // `previous` is declared before the lock, so it is destroyed after the lock is released. The old
  // handler, and whatever it captured, is freed outside the mutex.
  std::shared_ptr<WindowEventHandler> previous;  // released outside the lock
  std::lock_guard lock(core->mutex);
  const auto it = core->windows.find(label());
  // For a label with no entry in `core->windows`, the new handler is dropped.
  if (it != core->windows.end()) previous = std::exchange(it->second.handler, std::move(shared));
}

namespace {

void on_window_event(const std::weak_ptr<AppCore>& weak, const std::string& label,
                     const WindowEvent& event) {
  // Once the app core is gone, window events are ignored.
  const auto core = weak.lock();
  if (!core) return;
  std::shared_ptr<WindowEventHandler> handler;
  {
    std::lock_guard lock(core->mutex);
    const auto it = core->windows.find(label);
    if (it != core->windows.end()) handler = it->second.handler;
  }
  // The handler is copied out under the lock and called after it is released, so it runs without
  // `core->mutex` held. It also sees the destroyed event before the entry is removed.
  if (handler && *handler) (*handler)(event);
  if (event.kind == WindowEvent::Kind::destroyed) {
    // `gone` is declared outside the locked block, so the entry's backend and handler are released
    // only after the mutex is unlocked.
    WindowEntry gone;
    {
      std::lock_guard lock(core->mutex);
      const auto it = core->windows.find(label);
      if (it != core->windows.end()) {
        gone = std::move(it->second);
        core->windows.erase(it);
      }
    }
    core->events.drop_window(label);
  }
}

// The label check and the insertion take the lock separately. The backend creates the window
// between them, with no lock held.
Result<std::shared_ptr<WindowBackend>> create_on_loop(const std::shared_ptr<AppCore>& core,
                                                      const WindowSpec& spec) {
  {
    std::lock_guard lock(core->mutex);
    if (core->windows.contains(spec.label)) {
      return fail("a window with the label " + spec.label + " already exists");
    }
  }
  // The hooks capture only a weak reference, so a window never keeps the app core alive.
  std::weak_ptr<AppCore> weak = core;
  WindowHooks hooks;
  hooks.on_invoke = [weak](InvokeRequest request, ReplyChannel reply) {
    const auto core = weak.lock();
    if (!core) return;  // the channel rejects the call when it is dropped
    // An invoke arriving off the loop thread is posted to the loop. The core is looked up again
    // there, since it may have gone away in the meantime.
    if (core->backend->on_loop_thread()) {
      route_call(core, std::move(request), std::move(reply));
      return;
    }
    core->backend->post([weak, request = std::move(request), reply = std::move(reply)]() mutable {
      if (const auto core = weak.lock()) route_call(core, std::move(request), std::move(reply));
    });
  };
  hooks.on_event = [weak, label = spec.label](const WindowEvent& event) {
    on_window_event(weak, label, event);
  };
  hooks.on_document_replaced = [weak, label = spec.label](uint64_t frame_id) {
    // What a page subscribed to lives as long as its document.
    if (const auto core = weak.lock()) core->events.drop_frame(label, frame_id);
  };
  auto window = core->backend->create_window(spec, std::move(hooks));
  if (!window) return fail(std::move(window).error());
  std::lock_guard lock(core->mutex);
  // The entry starts with no handler until on_window_event() sets one.
  core->windows[spec.label] = WindowEntry{*window, nullptr};
  return *window;
}

}  // namespace

Result<std::shared_ptr<WindowBackend>> create_window(const std::shared_ptr<AppCore>& core,
                                                     const WindowSpec& spec) {
  if (core->backend->on_loop_thread()) return create_on_loop(core, spec);
  // From another thread: carried out on the loop, the caller waits for it.
  auto promise = std::make_shared<std::promise<Result<std::shared_ptr<WindowBackend>>>>();
  auto future = promise->get_future();
  // The promise is shared with the posted task, so it outlives this call's frame if needed. The
  // caller then blocks in `future.get()` until the loop has run create_on_loop().
  if (!core->backend->post(
          [core, spec, promise] { promise->set_value(create_on_loop(core, spec)); })) {
    return fail("the event loop is not running");
  }
  return future.get();
}

}  // namespace kestrel
