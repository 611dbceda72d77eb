#include "framework/core/core_plugins.h"

namespace kestrel {
namespace {

// A core plug-in without page commands of its own yet: every command it is
// asked for is answered "Command {} not found" by the router.
class CommandlessPlugin : public Plugin {
 public:
  explicit CommandlessPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  Status initialize(AppHandle&, const Json&) override { return {}; }
  bool handle_command(std::string_view, CommandCall&) override { return false; }

 private:
  std::string_view name_;
};

// Serves data that native code hands to pages through channels. Nothing in
// this framework sends channel data, so every fetch finds none.
class ChannelPlugin : public Plugin {
 public:
  std::string_view name() const override { return kChannelPluginName; }
  Status initialize(AppHandle&, const Json&) override { return {}; }
  bool handle_command(std::string_view command, CommandCall& call) override {
    if (command != "fetch") return false;
    call.reply.reject("no channel data is waiting to be fetched");
    return true;
  }
};

}  // namespace

const Json& call_args(const CommandCall& call) {
  static const Json kNull;  // immutable
  const auto* json = std::get_if<Json>(&call.args);
  return json != nullptr ? *json : kNull;
}

Result<std::string> string_arg(const CommandCall& call, std::string_view command,
                               std::string_view key) {
  const Json& args = call_args(call);
  if (!args.is_object() || !args.contains(key)) {
    return fail(invalid_args_text(
        key, command,
        "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  const Json& value = args.at(std::string(key));
  if (!value.is_string()) {
    return fail(invalid_args_text(
        key, command, "invalid type: " + std::string(value.type_name()) + ", expected a string"));
  }
  return value.get<std::string>();
}

std::vector<std::shared_ptr<Plugin>> make_core_plugins() {
  return {
      make_path_plugin(),
      make_event_plugin(),
      make_window_plugin(),
      make_webview_plugin(),
      make_app_plugin(),
      std::make_shared<CommandlessPlugin>("resources"),
      std::make_shared<CommandlessPlugin>("image"),
      std::make_shared<CommandlessPlugin>("menu"),
      std::make_shared<CommandlessPlugin>("tray"),
      std::make_shared<ChannelPlugin>(),
  };
}

}  // namespace kestrel
