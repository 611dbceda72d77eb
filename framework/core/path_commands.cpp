// The path plug-in's page commands.
//   basename {path, ext?}  dirname {path}  extname {path}  is_absolute {path}
//   normalize {path}  join {paths: [..]}  resolve {paths: [..]}
//   resolve_directory {directory: "AppData" | 14 | ..., path?}
#include <glib.h>

#include "framework/core/app.h"
#include "framework/core/base_directories.h"
#include "framework/core/core_plugins.h"
#include "framework/core/path_text.h"

namespace kestrel {
namespace {

Result<std::vector<std::string>> paths_arg(const CommandCall& call, std::string_view command) {
  const Json& args = call_args(call);
  if (!args.is_object() || !args.contains("paths") || !args.at("paths").is_array()) {
    return fail(invalid_args_text("paths", command, "expected a list of strings"));
  }
  std::vector<std::string> out;
  for (const auto& item : args.at("paths")) {
    if (!item.is_string()) {
      return fail(invalid_args_text("paths", command, "expected a list of strings"));
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string current_dir() {
  g_autofree char* cwd = g_get_current_dir();
  return cwd;
}

class PathPlugin : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  bool handle_command(std::string_view command, CommandCall& call) override {
    const ReplyChannel& reply = call.reply;
    if (command == "join" || command == "resolve") {
      auto paths = paths_arg(call, command);
      if (!paths) return reply.reject(paths.error()), true;
      reply.resolve(command == "join" ? path_text::join(*paths)
                                      : path_text::resolve(current_dir(), *paths));
      return true;
    }
    if (command == "resolve_directory") {
      resolve_directory(call);
      return true;
    }
    if (command != "basename" && command != "dirname" && command != "extname" &&
        command != "is_absolute" && command != "normalize") {
      return false;
    }
    auto path = string_arg(call, command, "path");
    if (!path) return reply.reject(path.error()), true;
    if (command == "normalize") {
      reply.resolve(path_text::normalize(*path));
    } else if (command == "is_absolute") {
      reply.resolve(path_text::is_absolute(*path));
    } else if (command == "dirname") {
      reply.resolve(path_text::dirname(*path));
    } else if (command == "basename") {
      std::string ext;
      const Json& args = call_args(call);
      if (args.contains("ext") && args.at("ext").is_string())
        ext = args.at("ext").get<std::string>();
      const auto base = path_text::basename(*path, ext);
      if (base) {
        reply.resolve(*base);
      } else {
        reply.reject("the path has no last component");
      }
    } else {
      const auto ext = path_text::extname(*path);
      if (ext) {
        reply.resolve(*ext);
      } else {
        reply.reject("the path has no extension");
      }
    }
    return true;
  }

 private:
  static void resolve_directory(CommandCall& call) {
    const Json& args = call_args(call);
    const auto directory = args.is_object() && args.contains("directory")
                               ? base_directory_from_json(args.at("directory"))
                               : std::nullopt;
    if (!directory) {
      return call.reply.reject(
          invalid_args_text("directory", "resolve_directory", "expected a base directory"));
    }
    auto base =
        resolve_base_directory(*directory, call.webview.app->context().config.app_identifier);
    if (!base) return call.reply.reject(base.error());
    std::string result = *base;
    if (args.contains("path") && args.at("path").is_string()) {
      const auto& tail = args.at("path").get_ref<const std::string&>();
      if (path_text::is_absolute(tail)) {
        return call.reply.reject("the path must be relative to the base directory");
      }
      const std::string parts[] = {result, tail};
      result = path_text::join(parts);
    }
    call.reply.resolve(result);
  }
};

}  // namespace

std::shared_ptr<Plugin> make_path_plugin() { return std::make_shared<PathPlugin>(); }

}  // namespace kestrel
