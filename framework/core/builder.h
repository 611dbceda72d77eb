// The application builder, the built application and the window builder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/result.h"
#include "framework/core/app_context.h"
#include "framework/core/app_handle.h"
#include "framework/core/backend.h"
#include "framework/core/invoke.h"
#include "framework/core/plugin.h"
#include "framework/core/window.h"

namespace kestrel {

class App;
using SetupHook = std::function<Status(App&)>;

class App {
 public:
  App(App&& other) noexcept;
  App& operator=(App&& other) noexcept;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Shuts the application down (see shutdown()) unless run() ended the process.
  ~App();

  AppHandle handle() const { return handle_; }
  // Runs the event loop on this thread; never returns (the process exits
  // with the status of the application exit).
  [[noreturn]] void run();
  // For tests: runs the loop and returns the exit status instead of exiting.
  int run_and_return();
  // Releases windows, listeners, plug-ins and states and waits for the
  // runtime's tasks to end (tests; run() exits the process instead).
  void shutdown();

 private:
  friend class Builder;
  explicit App(AppHandle handle) : handle_(std::move(handle)) {}
  AppHandle handle_;
  bool owner_ = true;
};

class Builder {
 public:
  explicit Builder(std::shared_ptr<Backend> backend);

  // A later plug-in with the same name replaces the earlier one.
  Builder& plugin(std::shared_ptr<Plugin> plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  // Command-line arguments (argv[0] first) the deep-link plug-in reads.
  Builder& args(std::vector<std::string> argv);

  // Creates the event loop, registers and initialises the core plug-ins and
  // then the registered ones in order.
  Result<App> build(AppContext context);
  // build(), then run(); a build failure ends the process through
  // exit_on_build_failure().
  [[noreturn]] void run(AppContext context);

 private:
  std::shared_ptr<Backend> backend_;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  SetupHook setup_;
  std::vector<std::string> argv_;
};

// Window builder: collects the settings, then asks the backend.
class WindowBuilder {
 public:
  WindowBuilder(const AppHandle& app, std::string label, url::Url start_url);
  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double width, double height);
  WindowBuilder& user_agent(std::string user_agent);
  WindowBuilder& initialization_script_for_main_only(std::string script);
  WindowBuilder& on_navigation(NavigationHandler handler);
  Result<Window> build();

 private:
  AppHandle app_;
  WindowSpec spec_;
};

// The build and set-up failure paths: write to standard error
//   "error while building the Kestrel application: <description>"
//   "Failed to setup app: error encountered during setup hook: <description>"
// and end the process with status 101.
[[noreturn]] void exit_on_build_failure(std::string_view description);
[[noreturn]] void exit_on_setup_failure(std::string_view description);

}  // namespace kestrel
