// The handle of a running application that everything else holds, and the
// framework's name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/base/result.h"
#include "framework/core/app_context.h"
#include "framework/core/backend.h"
#include "framework/core/events.h"
#include "framework/core/invoke.h"
#include "framework/core/plugin.h"
#include "framework/core/runtime.h"
#include "framework/core/window.h"

namespace kestrel {

// Name of the framework, as it appears in the user agent and in fatal messages.
inline constexpr std::string_view kFrameworkName = "Kestrel";
inline constexpr std::string_view kFrameworkVersion = "0.1.0";

struct AppCore;  // shared state of a running application (app_core.h)

// Cloneable, usable from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  std::optional<Window> get_window(std::string_view label) const;

  // Application-level native listeners. The handler runs on the thread that
  // emits the event.
  EventId listen(std::string name, EventHandler handler) const;
  void unlisten(EventId id) const;
  // Native emission: every native listener of the name, then every page
  // subscription.
  void emit(std::string_view name, const Json& payload) const;
  void emit_to(const EventTarget& target, std::string_view name, const Json& payload) const;

  // Plug-in states, by type.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_of(std::type_index(typeid(T))));
  }
  template <class T>
  void manage(std::shared_ptr<T> value) const {
    set_state(std::type_index(typeid(T)), std::move(value));
  }

  TaskHandle spawn(std::function<void()> task) const;
  // Runs `task` on the event-loop thread: at once when called there, else
  // posted in order. Returns false when it could not be posted.
  bool run_on_main_thread(std::function<void()> task) const;
  bool on_main_thread() const;

  // Ends the application with `status` (posted; see app.cpp).
  void exit(int status) const;
  // Re-executes the program (without its deep-link argument).
  void restart() const;
  // The same; returns the error when the program could not be started anew.
  Status relaunch() const;

  // The command-line arguments of the process (argv[0] first): those given to
  // Builder::args, else the process's own.
  const std::vector<std::string>& launch_args() const;
  // The arguments restart() runs the program with (default: launch_args());
  // the deep-link plug-in drops its one-shot argument here.
  void set_restart_args(std::vector<std::string> argv) const;

  const AppContext& context() const;
  // The application's data folder: XDG data folder + application identifier.
  Result<std::string> app_data_dir() const;
  Result<std::string> app_cache_dir() const;

  std::shared_ptr<AppCore> core() const { return core_; }

 private:
  std::shared_ptr<void> state_of(std::type_index type) const;
  void set_state(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<AppCore> core_;
};

}  // namespace kestrel
