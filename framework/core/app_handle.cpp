// AppHandle: the application as every other part reaches it, from any thread.
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "framework/core/app_core.h"
#include "framework/core/app_handle.h"
#include "framework/core/base_directories.h"

namespace kestrel {
namespace {

// Page deliveries of one emission, carried out together on the loop thread so
// pages see emissions in the order they were made.
void deliver_to_pages(const std::shared_ptr<AppCore>& core, std::vector<PageSubscription> pages,
                      std::string_view name, const Json& payload) {
  // Everything a delivery needs is copied out here, so the posted task does not depend on the
  // subscriptions or the payload after emit_to returns.
  struct Delivery {
    std::string window_label;
    uint64_t frame_id;
    uint64_t callback_id;
    std::string event_json;
  };
  std::vector<Delivery> deliveries;
  deliveries.reserve(pages.size());
  for (auto& page : pages) {
    // Every subscription gets its own event text, because its id goes into the JSON next to the
    // shared name and payload.
    Json event = {{"event", std::string(name)}, {"id", page.id}, {"payload", payload}};
    deliveries.push_back(
        {std::move(page.window_label), page.frame_id, page.callback_id, to_json_text(event)});
  }
  // The captured core keeps the application state alive until the task has run. A window is looked
  // up only when the task runs, so windows closed since the emission are skipped, and the lock is
  // released before the page callback runs.
  auto run = [core, deliveries = std::move(deliveries)] {
    for (const auto& d : deliveries) {
      std::shared_ptr<WindowBackend> window;
      {
        std::lock_guard lock(core->mutex);
        const auto it = core->windows.find(d.window_label);
        if (it != core->windows.end()) window = it->second.backend;
      }
      if (window) window->call_page_callback(d.frame_id, d.callback_id, d.event_json);
    }
  };
  // On the loop thread the deliveries run at once; from other threads they are posted after
  // earlier posted tasks.
  if (core->backend->on_loop_thread()) {
    run();
  } else {
    core->backend->post(std::move(run));
  }
}

}  // namespace

// The backend pointer is copied under the lock, and the returned Window holds a new copy of this
// handle.
std::optional<Window> AppHandle::get_window(std::string_view label) const {
  std::shared_ptr<WindowBackend> backend;
  {
    std::lock_guard lock(core_->mutex);
    const auto it = core_->windows.find(label);
    if (it == core_->windows.end()) return std::nullopt;
    backend = it->second.backend;
  }
  return Window(std::make_shared<AppHandle>(*this), std::move(backend));
}

EventId AppHandle::listen(std::string name, EventHandler handler) const {
  return core_->events.listen(std::move(name), std::move(handler));
}

void AppHandle::unlisten(EventId id) const { core_->events.unlisten(id); }

void AppHandle::emit(std::string_view name, const Json& payload) const {
  emit_to(EventTarget{}, name, payload);
}

void AppHandle::emit_to(const EventTarget& target, std::string_view name,
                        const Json& payload) const {
  // Invalid names are dropped silently: no listener of any kind is called.
  if (!is_valid_event_name(name)) return;
  auto deliveries = core_->events.collect(target, name);
  if (!deliveries.native.empty()) {
    // The payload is serialized once for all native listeners. Native handlers run synchronously
    // on the emitting thread, before any page delivery is started.
    const std::string payload_json = to_json_text(payload);
    for (const auto& listener : deliveries.native) {
      listener.handler(Event{std::string(name), listener.id, payload_json});
    }
  }
  if (!deliveries.pages.empty()) {
    deliver_to_pages(core_, std::move(deliveries.pages), name, payload);
  }
}

std::shared_ptr<void> AppHandle::state_of(std::type_index type) const {
  std::lock_guard lock(core_->mutex);
  const auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

void AppHandle::set_state(std::type_index type, std::shared_ptr<void> value) const {
  // previous is declared before the lock, so it is destroyed after the lock is released and a
  // state's destructor never runs under core_->mutex.
  std::shared_ptr<void> previous;  // released outside the lock
  std::lock_guard lock(core_->mutex);
  auto& slot = core_->states[type];
  previous = std::exchange(slot, std::move(value));
}

TaskHandle AppHandle::spawn(std::function<void()> task) const {
  return core_->runtime->spawn(std::move(task));
}

bool AppHandle::run_on_main_thread(std::function<void()> task) const {
  if (core_->backend->on_loop_thread()) {
    task();
    return true;
  }
  return core_->backend->post(std::move(task));
}

bool AppHandle::on_main_thread() const { return core_->backend->on_loop_thread(); }

void AppHandle::exit(int status) const {
  auto core = core_;
  // quit is posted, so it runs after tasks already queued. Only when posting fails are the
  // listeners cleared and the process ended at once.
  if (core->backend->post([core, status] { core->backend->quit(status); })) return;
  // No loop to carry the request: clean up here and end at once.
  core->events.clear();
  std::exit(status);
}

// argv is chosen in order: the restart args, then the launch args, and finally "/proc/self/exe"
// alone. The image run is always /proc/self/exe, whatever argv[0] says.
Status AppHandle::relaunch() const {
  std::vector<std::string> args;
  {
    std::lock_guard lock(core_->mutex);
    args = core_->restart_args;
  }
  if (args.empty()) args = core_->launch_args;
  if (args.empty()) args.emplace_back("/proc/self/exe");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // execv replaces the process without flushing stdio, so buffered output would be lost without
  // this flush.
  std::fflush(nullptr);
  ::execv("/proc/self/exe", argv.data());
  // This line is reached only when execv returned, which means it failed; errno describes why.
  return fail("failed to restart the program: " + std::string(g_strerror(errno)));
}

// The error from relaunch is discarded; on success the process image is replaced and this call
// never returns.
void AppHandle::restart() const { (void)relaunch(); }

// Returns a reference without taking the lock; launch_args is fixed once build() is done.
const std::vector<std::string>& AppHandle::launch_args() const { return core_->launch_args; }

void AppHandle::set_restart_args(std::vector<std::string> argv) const {
  std::lock_guard lock(core_->mutex);
  core_->restart_args = std::move(argv);
}

const AppContext& AppHandle::context() const { return core_->context; }

// For example, a data folder of /home/u/.local/share with identifier com.x gives
// /home/u/.local/share/com.x.
Result<std::string> AppHandle::app_data_dir() const {
  return resolve_base_directory(BaseDirectory::app_data, core_->context.config.app_identifier);
}

Result<std::string> AppHandle::app_cache_dir() const {
  return resolve_base_directory(BaseDirectory::app_cache, core_->context.config.app_identifier);
}

}  // namespace kestrel
