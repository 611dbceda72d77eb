// The window and webview plug-ins' page commands. The requests that change a
// window are carried out here; the read-only ones are answered by the
// backend's query(); everything else is "not found".
#include "framework/core/app.h"
#include "framework/core/app_core.h"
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

class WindowPlugin : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  bool handle_command(std::string_view command, CommandCall& call) override {
    using Op = Status (WindowBackend::*)();
    static constexpr std::pair<std::string_view, Op> kOps[] = {
        {"show", &WindowBackend::show},
        {"hide", &WindowBackend::hide},
        {"close", &WindowBackend::close},
        {"set_focus", &WindowBackend::set_focus},
        {"unminimize", &WindowBackend::unminimize},
    };
    for (const auto& [op_name, op] : kOps) {
      if (command != op_name) continue;
      const auto window = target_window(call);
      if (!window) {
        call.reply.reject("window not found");
      } else {
        answer(call.reply, ((*window).*op)());  // the router runs on the loop thread
      }
      return true;
    }
    if (command == "get_all_windows") {
      call.reply.resolve(window_labels(call));
      return true;
    }
    return query(command, call);
  }
};

class WebviewPlugin : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  bool handle_command(std::string_view command, CommandCall& call) override {
    if (command == "get_all_webviews") {
      // One web view per window, labelled like its window.
      Json all = Json::array();
      for (const auto& label : window_labels(call)) {
        all.push_back({{"label", label}, {"windowLabel", label}});
      }
      call.reply.resolve(all);
      return true;
    }
    return query(command, call);
  }
};

}  // namespace

std::shared_ptr<Plugin> make_window_plugin() { return std::make_shared<WindowPlugin>(); }
std::shared_ptr<Plugin> make_webview_plugin() { return std::make_shared<WebviewPlugin>(); }

}  // namespace kestrel
