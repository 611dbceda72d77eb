// The window and webview plug-ins' page commands. The requests that change a
// window are carried out here; the read-only ones are answered by the
// backend's query(); everything else is "not found".
#include "framework/base/handler_table.h"
#include "framework/core/app_core.h"
#include "framework/core/app_handle.h"
#include "framework/core/core_plugins.h"

namespace kestrel {
namespace {

// The window a command is about: the "label" argument, else the caller's.
std::shared_ptr<WindowBackend> target_window(const CommandCall& call) {
  std::string label = call.webview.window_label;
  const Json& args = call_args(call);
  if (args.is_object() && args.contains("label") && args.at("label").is_string()) {
    label = args.at("label").get<std::string>();
  }
  const auto core = call.webview.app->core();
  std::lock_guard lock(core->mutex);
  const auto it = core->windows.find(label);
  return it == core->windows.end() ? nullptr : it->second.backend;
}

void answer(const ReplyChannel& reply, const Status& status) {
  if (status) {
    reply.resolve(nullptr);
  } else {
    reply.reject(status.error());
  }
}

// Asks the backend; false when it cannot answer the command.
bool query(std::string_view command, CommandCall& call) {
  const auto window = target_window(call);
  if (!window) return false;
  auto answer = window->query(command, call_args(call));
  if (!answer) return false;
  if (answer->ok()) {
    call.reply.resolve(answer->value());
  } else {
    call.reply.reject(answer->error());
  }
  return true;
}

std::vector<std::string> window_labels(const CommandCall& call) {
  const auto core = call.webview.app->core();
  std::vector<std::string> labels;
  std::lock_guard lock(core->mutex);
  for (const auto& [label, entry] : core->windows) labels.push_back(label);
  return labels;
}

// The requests that change the target window, run on the loop thread.
template <Status (WindowBackend::*op)()>
void window_op(CommandCall& call) {
  const auto window = target_window(call);
  if (!window) {
    call.reply.reject("window not found");
  } else {
    answer(call.reply, ((*window).*op)());
  }
}

void get_all_windows(CommandCall& call) { call.reply.resolve(window_labels(call)); }

// One web view per window, labelled like its window.
void get_all_webviews(CommandCall& call) {
  Json all = Json::array();
  for (const auto& label : window_labels(call)) {
    all.push_back({{"label", label}, {"windowLabel", label}});
  }
  call.reply.resolve(all);
}

using Handler = void (*)(CommandCall&);

constexpr NamedHandler<Handler> kWindowHandlers[] = {
    {"show", window_op<&WindowBackend::show>},
    {"hide", window_op<&WindowBackend::hide>},
    {"close", window_op<&WindowBackend::close>},
    {"set_focus", window_op<&WindowBackend::set_focus>},
    {"unminimize", window_op<&WindowBackend::unminimize>},
    {"get_all_windows", get_all_windows},
};
static_assert(names_are_unique(kWindowHandlers));

constexpr NamedHandler<Handler> kWebviewHandlers[] = {
    {"get_all_webviews", get_all_webviews},
};

// A command of the table, else one the backend may answer.
template <const auto& table>
bool handle_window_command(std::string_view command, CommandCall& call) {
  const Handler* handler = find_handler<table>(command);
  if (!handler) return query(command, call);
  (*handler)(call);
  return true;
}

class WindowPlugin : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  bool handle_command(std::string_view command, CommandCall& call) override {
    return handle_window_command<kWindowHandlers>(command, call);
  }
};

class WebviewPlugin : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  bool handle_command(std::string_view command, CommandCall& call) override {
    return handle_window_command<kWebviewHandlers>(command, call);
  }
};

}  // namespace

std::shared_ptr<Plugin> make_window_plugin() { return std::make_shared<WindowPlugin>(); }
std::shared_ptr<Plugin> make_webview_plugin() { return std::make_shared<WebviewPlugin>(); }

}  // namespace kestrel
