// Builder and App: assembling, building and running the application.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "framework/core/app_core.h"
#include "framework/core/builder.h"
#include "framework/core/core_plugins.h"
#include "framework/core/startup_mark.h"

namespace kestrel {
namespace {

// Status with which every fatal path here ends the process; the header promises 101 to callers of
// exit_on_build_failure and exit_on_setup_failure.
constexpr int kFatalStatus = 101;

// The process's own arguments, from /proc/self/cmdline (NUL-separated).
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The whole file is read into one string. For a process started as "app --x", all holds the 8
  // bytes "app\0--x\0"; when the file cannot be opened, all is empty and no arguments come back.
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // Trace for "app\0--x\0": start 0 finds the NUL at 3 and yields "app", then start 4 finds the
  // NUL at 7 and yields "--x"; start then becomes 8, the size, so the trailing NUL adds no empty
  // argument.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    // A last argument with no NUL after it runs to the end of the text.
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Prefix, description and newline are joined first so the line goes out in one fwrite. std::exit
// runs static destructors but not those of locals still on the stack.
[[noreturn]] void write_and_exit(std::string_view prefix, std::string_view description) {
  std::string message(prefix);
  message += description;
  message += '\n';
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
  std::exit(kFatalStatus);
}

// Gathers what the backend needs before any core exists. The product name falls back to the
// package's display name when the config leaves it unset, and page scripts are kept in plug-in
// order, skipping plug-ins that return none.
BackendConfig backend_config(const AppContext& context,
                             const std::vector<std::shared_ptr<Plugin>>& plugins) {
  BackendConfig config;
  config.app_identifier = context.config.app_identifier;
  config.product_name = context.config.product_name.value_or(context.package.display_name);
  if (context.global_api_scripts) {
    config.global_api_scripts.assign(context.global_api_scripts->begin(),
                                     context.global_api_scripts->end());
  }
  for (const auto& plugin : plugins) {
    if (auto script = plugin->page_script())
      config.plugin_page_scripts.push_back(std::move(*script));
  }
  // The closure holds its own copy of context.assets, so it can still serve files after build
  // moves the context into the AppCore.
  config.local_asset = [assets = context.assets](std::string_view path) {
    return assets.get(path);
  };
  return config;
}

}  // namespace

void exit_on_build_failure(std::string_view description) {
  write_and_exit("error while building the Kestrel application: ", description);
}

void exit_on_setup_failure(std::string_view description) {
  write_and_exit("Failed to setup app: error encountered during setup hook: ", description);
}

// Windows and states are swapped out under the lock and destroyed only when this function returns.
// Their destructors therefore run outside the mutex, after the runtime has been replaced and the
// plug-ins cleared.
void AppCore::shutdown() {
  std::map<std::string, WindowEntry, std::less<>> gone_windows;
  std::map<std::type_index, std::shared_ptr<void>> gone_states;
  {
    std::lock_guard lock(mutex);
    gone_windows.swap(windows);
    gone_states.swap(states);
  }
  events.clear();
  // Tasks may still use the handle; they run to their end first.
  runtime = std::make_unique<Runtime>(1);
  plugins.clear();
  core_plugins.clear();
  invoke_handler = nullptr;
  setup = nullptr;
}

Builder::Builder(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
  // Any held plug-in with the same name is removed before appending, so the replacement moves to
  // the end. For example, registering a, b and then a new a gives the order b, a.
  std::erase_if(plugins_, [&](const auto& held) { return held->name() == plugin->name(); });
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::args(std::vector<std::string> argv) {
  // An empty list means build reads /proc/self/cmdline instead.
  argv_ = std::move(argv);
  return *this;
}

Result<App> Builder::build(AppContext context) {
  if (!backend_) return fail("no windowing backend was given");
  // The event loop first: the backend opens the display and starts WebKit's
  // processes, which launch while the core and its task runtime are made.
  if (auto status = backend_->init(backend_config(context, plugins_)); !status) {
    return fail("the event loop could not be created: " + status.error());
  }
  auto core = std::make_shared<AppCore>(backend_, std::move(context));
  core->local_content_host = backend_->local_content_host();
  core->custom_schemes = backend_->custom_schemes();
  // A content URL that does not parse leaves content_url empty, and window URLs are then parsed
  // without a base.
  if (auto content = url::parse(backend_->content_url())) core->content_url = std::move(*content);
  core->launch_args = argv_.empty() ? process_arguments() : argv_;
  core->invoke_handler = invoke_handler_;
  core->setup = setup_;

  // The App owns the core from here on. Any failure below destroys it on return, and its
  // destructor shuts the core down, releasing the plug-ins registered so far.
  App app{AppHandle(core)};
  AppHandle handle = app.handle();
  // Core plug-ins get a null config and are stored only after they initialise successfully.
  for (auto& plugin : make_core_plugins()) {
    if (auto status = plugin->initialize(handle, nullptr); !status) {
      return fail("the core plug-in " + std::string(plugin->name()) +
                  " failed to initialise: " + status.error());
    }
    core->core_plugins.push_back(std::move(plugin));
  }
  const auto& sections = core->context.config.plugins;
  for (const auto& plugin : plugins_) {
    const auto section = sections.find(plugin->name());
    // A plug-in without a section of its own in the config receives JSON null.
    const Json config = section == sections.end() ? Json(nullptr) : section->second;
    // Registered before it is initialised, so that what it sets up can
    // already reach it.
    core->plugins.push_back(plugin);
    if (auto status = plugin->initialize(handle, config); !status) {
      return fail("the plug-in " + std::string(plugin->name()) +
                  " failed to initialise: " + status.error());
    }
  }
  startup_mark("plug-ins initialised");
  return Result<App>(std::move(app));
}

void Builder::run(AppContext context) {
  auto app = build(std::move(context));
  if (!app) exit_on_build_failure(app.error());
  app->run();
}

App::App(App&& other) noexcept
    : handle_(other.handle_), owner_(std::exchange(other.owner_, false)) {}

App& App::operator=(App&& other) noexcept {
  if (this != &other) {
    // A core this App already owns is shut down before it takes the other's.
    if (owner_) shutdown();
    handle_ = other.handle_;
    owner_ = std::exchange(other.owner_, false);
  }
  return *this;
}

App::~App() {
  if (owner_) shutdown();
}

void App::shutdown() { handle_.core()->shutdown(); }

int App::run_and_return() {
  auto core = handle_.core();
  // Windows are built in config order, and any failure ends the process with status 101. The
  // set-up hook therefore runs only after every configured window exists, and its failure also
  // ends the process.
  return core->backend->run([this, core] {
    // The configured windows first, then the set-up step, once.
    for (const auto& description : core->context.config.app.windows) {
      const url::Url* base = core->content_url ? &*core->content_url : nullptr;
      // An empty URL is read as "/", resolved against the content URL when one is set.
      auto start = url::parse(description.url.empty() ? "/" : description.url, base);
      if (!start) exit_on_build_failure("invalid window URL " + description.url);
      auto window = WindowBuilder(handle_, description.label, std::move(*start))
                        .title(description.title)
                        .inner_size(description.width, description.height)
                        .build();
      if (!window) exit_on_build_failure(window.error());
    }
    if (core->setup) {
      startup_mark("set-up entered");
      if (auto status = core->setup(*this); !status) exit_on_setup_failure(status.error());
      startup_mark("set-up done");
    }
  });
}

void App::run() {
  const int status = run_and_return();
  owner_ = false;  // the process ends here; nothing is torn down
  std::exit(status);
}

WindowBuilder::WindowBuilder(const AppHandle& app, std::string label, url::Url start_url)
    : app_(app) {
  spec_.label = std::move(label);
  // Only the text of the start URL is kept in the spec.
  spec_.url = std::string(start_url.href());
}

WindowBuilder& WindowBuilder::title(std::string title) {
  spec_.title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  spec_.width = width;
  spec_.height = height;
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  spec_.min_inner_size = std::make_pair(width, height);
  return *this;
}
WindowBuilder& WindowBuilder::user_agent(std::string user_agent) {
  spec_.user_agent = std::move(user_agent);
  return *this;
}
WindowBuilder& WindowBuilder::initialization_script_for_main_only(std::string script) {
  spec_.main_frame_script = std::move(script);
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHandler handler) {
  spec_.on_navigation = std::move(handler);
  return *this;
}

Result<Window> WindowBuilder::build() {
  // A failure from create_window is passed on unchanged. On success the Window gets its own heap
  // copy of the app handle.
  auto window = create_window(app_.core(), spec_);
  if (!window) return fail(std::move(window).error());
  return Window(std::make_shared<AppHandle>(app_), std::move(*window));
}

}  // namespace kestrel
