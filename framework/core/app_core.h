// The shared state of one application, behind every AppHandle.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/core/access_memo.h"
#include "framework/core/app_context.h"
#include "framework/core/backend.h"
#include "framework/core/builder.h"
#include "framework/core/event_bus.h"
#include "framework/core/plugin.h"
#include "framework/core/runtime.h"
#include "framework/url/url.h"

namespace kestrel {

struct WindowEntry {
  std::shared_ptr<WindowBackend> backend;
  std::shared_ptr<WindowEventHandler> handler;  // null until one is registered
};

struct AppCore {
  AppCore(std::shared_ptr<Backend> backend_, AppContext context_)
      : backend(std::move(backend_)), context(std::move(context_)) {}

  std::shared_ptr<Backend> backend;
  const AppContext context;
  std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>();
  EventBus events;

  // Fixed once build() is done.
  std::vector<std::shared_ptr<Plugin>> core_plugins;  // looked up first
  std::vector<std::shared_ptr<Plugin>> plugins;       // in registration order
  InvokeHandler invoke_handler;
  SetupHook setup;
  std::vector<std::string> launch_args;
  std::string local_content_host;
  std::optional<url::Url> content_url;
  std::vector<std::string> custom_schemes;

  // The authority is read one call at a time.
  std::mutex authority_mutex;

  // Access decisions already made (router.cpp).
  AccessMemo access_memo;

  // Windows, states and the restart arguments; any thread.
  std::mutex mutex;
  std::map<std::string, WindowEntry, std::less<>> windows;
  std::map<std::type_index, std::shared_ptr<void>> states;
  std::vector<std::string> restart_args;

  // Releases what may hold handles to this core (breaking the cycles) and
  // waits for running tasks.
  void shutdown();
};

// Creates a window through the backend and registers it (event-loop thread).
Result<std::shared_ptr<WindowBackend>> create_window(const std::shared_ptr<AppCore>& core,
                                                     const WindowSpec& spec);

}  // namespace kestrel
