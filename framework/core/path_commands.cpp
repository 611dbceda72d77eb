// The path plug-in's page commands.
//   basename {path, ext?}  dirname {path}  extname {path}  is_absolute {path}
//   normalize {path}  join {paths: [..]}  resolve {paths: [..]}
//   resolve_directory {directory: "AppData" | 14 | ..., path?}
#include <glib.h>

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"
#include "framework/core/base_directories.h"
#include "framework/core/core_plugins.h"
#include "framework/core/path_text.h"

namespace kestrel {
namespace {

// Any item that is not a string fails the whole call with the same text. An empty list gives an
// empty vector, so join answers "." and resolve answers the normalized current directory.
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
  // g_autofree releases GLib's string once the return has copied it into the std::string.
  g_autofree char* cwd = g_get_current_dir();
  return cwd;
}

// The "path" argument, or nullopt after answering that it is missing.
std::optional<std::string> path_of_call(std::string_view command, CommandCall& call) {
  auto path = string_arg(call, command, "path");
  if (!path) {
    call.reply.reject(path.error());
    return std::nullopt;
  }
  return std::move(path).value();
}

void join(std::string_view command, CommandCall& call) {
  auto paths = paths_arg(call, command);
  if (!paths) return call.reply.reject(paths.error());
  call.reply.resolve(path_text::join(*paths));
}

void resolve(std::string_view command, CommandCall& call) {
  auto paths = paths_arg(call, command);
  if (!paths) return call.reply.reject(paths.error());
  // Relative parts start from the process's current directory at the time of the call, not from
  // any base directory.
  call.reply.resolve(path_text::resolve(current_dir(), *paths));
}

void normalize(std::string_view command, CommandCall& call) {
  if (auto path = path_of_call(command, call)) call.reply.resolve(path_text::normalize(*path));
}

void is_absolute(std::string_view command, CommandCall& call) {
  if (auto path = path_of_call(command, call)) call.reply.resolve(path_text::is_absolute(*path));
}

void dirname(std::string_view command, CommandCall& call) {
  if (auto path = path_of_call(command, call)) call.reply.resolve(path_text::dirname(*path));
}

void basename(std::string_view command, CommandCall& call) {
  auto path = path_of_call(command, call);
  if (!path) return;
  // "ext" is optional. A missing or non-string value leaves it empty, and an empty ext removes
  // nothing.
  std::string ext;
  const Json& args = call_args(call);
  if (args.contains("ext") && args.at("ext").is_string()) ext = args.at("ext").get<std::string>();
  const auto base = path_text::basename(*path, ext);
  if (base) {
    call.reply.resolve(*base);
  } else {
    // path_text::basename gives nullopt only when nothing is left after trailing slashes are
    // stripped, as with "/" or "".
    call.reply.reject("the path has no last component");
  }
}

void extname(std::string_view command, CommandCall& call) {
  auto path = path_of_call(command, call);
  if (!path) return;
  const auto ext = path_text::extname(*path);
  if (ext) {
    call.reply.resolve(*ext);
  } else {
    // Also rejected for dotfiles and trailing dots (".bashrc", "a."), not only for names without a
    // dot.
    call.reply.reject("the path has no extension");
  }
}

// The error text names "resolve_directory" directly, because the command parameter is not used.
void resolve_directory(std::string_view /*command*/, CommandCall& call) {
  const Json& args = call_args(call);
  const auto directory = args.is_object() && args.contains("directory")
                             ? base_directory_from_json(args.at("directory"))
                             : std::nullopt;
  // Covers arguments that are not an object, a missing "directory", and any value that
  // base_directory_from_json does not accept.
  if (!directory) {
    return call.reply.reject(
        invalid_args_text("directory", "resolve_directory", "expected a base directory"));
  }
  auto base = resolve_base_directory(*directory, call.webview.app->context().config.app_identifier);
  // The resolver's own error text goes to the page as it is.
  if (!base) return call.reply.reject(base.error());
  std::string result = *base;
  if (args.contains("path") && args.at("path").is_string()) {
    const auto& tail = args.at("path").get_ref<const std::string&>();
    // Only a relative tail is accepted. Joining then normalizes it, so base "/d" with "a/./b"
    // answers "/d/a/b".
    if (path_text::is_absolute(tail)) {
      return call.reply.reject("the path must be relative to the base directory");
    }
    const std::string parts[] = {result, tail};
    result = path_text::join(parts);
  }
  call.reply.resolve(result);
}

// Handlers take the command's name for their error texts.
using Handler = void (*)(std::string_view command, CommandCall& call);

// Looked up by command name, and the static_assert rejects duplicate names at compile time.
constexpr NamedHandler<Handler> kHandlers[] = {
    {"basename", basename},   {"dirname", dirname},
    {"extname", extname},     {"is_absolute", is_absolute},
    {"normalize", normalize}, {"join", join},
    {"resolve", resolve},     {"resolve_directory", resolve_directory},
};
static_assert(names_are_unique(kHandlers));

class PathPlugin : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  Status initialize(AppHandle&, const Json&) override { return {}; }

  // Each handler answers before it returns, on the loop thread. Returning false for an unknown
  // name lets the router answer "not found".
  bool handle_command(std::string_view command, CommandCall& call) override {
    const Handler* handler = find_handler<kHandlers>(command);
    if (!handler) return false;
    (*handler)(command, call);
    return true;
  }
};

}  // namespace

std::shared_ptr<Plugin> make_path_plugin() { return std::make_shared<PathPlugin>(); }

}  // namespace kestrel
