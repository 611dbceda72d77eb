/*
 * Turns page-supplied names or numbers into BaseDirectory values and resolves each to a path
 * through GLib's XDG lookups. The app folders add the application identifier under the config,
 * data or cache folder. Folders GLib may lack, the runtime folder and the executable's folder
 * return errors instead of paths.
 */
#include "framework/core/base_directories.h"

#include <glib.h>

#include <array>
#include <utility>

namespace kestrel {
namespace {

// Name lookup scans these pairs; number lookup uses only the array's size, so 23 bounds the
// accepted numbers.
constexpr std::array<std::pair<std::string_view, BaseDirectory>, 23> kNames = {{
    {"Audio", BaseDirectory::audio},
    {"Cache", BaseDirectory::cache},
    {"Config", BaseDirectory::config},
    {"Data", BaseDirectory::data},
    {"LocalData", BaseDirectory::local_data},
    {"Document", BaseDirectory::document},
    {"Download", BaseDirectory::download},
    {"Picture", BaseDirectory::picture},
    {"Public", BaseDirectory::public_share},
    {"Video", BaseDirectory::video},
    {"Resource", BaseDirectory::resource},
    {"Temp", BaseDirectory::temp},
    {"AppConfig", BaseDirectory::app_config},
    {"AppData", BaseDirectory::app_data},
    {"AppLocalData", BaseDirectory::app_local_data},
    {"AppCache", BaseDirectory::app_cache},
    {"AppLog", BaseDirectory::app_log},
    {"Desktop", BaseDirectory::desktop},
    {"Executable", BaseDirectory::executable},
    {"Font", BaseDirectory::font},
    {"Home", BaseDirectory::home},
    {"Runtime", BaseDirectory::runtime},
    {"Template", BaseDirectory::template_dir},
}};

// Adds a slash unless base already ends with one: join("/a", "b") and join("/a/", "b") both give
// "/a/b", and an empty base gives "/b".
std::string join(std::string_view base, std::string_view name) {
  std::string out(base);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// GLib returns null when the user folder is not set; the error names the folder kind.
Result<std::string> special(GUserDirectory which, std::string_view what) {
  const char* dir = g_get_user_special_dir(which);
  if (dir == nullptr) return fail("the user has no " + std::string(what) + " folder");
  return std::string(dir);
}

// The symlink target is the program's full path, and its folder name is returned; g_autofree frees
// both GLib strings.
Result<std::string> executable_folder() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe == nullptr) return fail("the program's path is unknown");
  g_autofree char* dir = g_path_get_dirname(exe);
  return std::string(dir);
}

}  // namespace

// An integer from 1 to 23 is cast straight to the enum, so 14 gives app_data. Zero, 24,
// non-integer numbers and strings without an exact, case-sensitive name match all give nullopt.
std::optional<BaseDirectory> base_directory_from_json(const Json& value) {
  if (value.is_number_integer()) {
    const auto n = value.get<int64_t>();
    if (n >= 1 && n <= static_cast<int64_t>(kNames.size())) return static_cast<BaseDirectory>(n);
    return std::nullopt;
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (const auto& [name, dir] : kNames) {
      if (name == text) return dir;
    }
  }
  return std::nullopt;
}

Result<std::string> resolve_base_directory(BaseDirectory directory,
                                           std::string_view app_identifier) {
  // The data folder is read once for all cases, even for those that do not use it.
  const std::string data = g_get_user_data_dir();
  switch (directory) {
    case BaseDirectory::audio:
      return special(G_USER_DIRECTORY_MUSIC, "music");
    case BaseDirectory::cache:
      return std::string(g_get_user_cache_dir());
    case BaseDirectory::config:
      return std::string(g_get_user_config_dir());
    case BaseDirectory::data:
    // data and local_data resolve to the same folder, as do app_data and app_local_data below.
    case BaseDirectory::local_data:
      return data;
    case BaseDirectory::document:
      return special(G_USER_DIRECTORY_DOCUMENTS, "documents");
    case BaseDirectory::download:
      return special(G_USER_DIRECTORY_DOWNLOAD, "download");
    case BaseDirectory::picture:
      return special(G_USER_DIRECTORY_PICTURES, "pictures");
    case BaseDirectory::public_share:
      return special(G_USER_DIRECTORY_PUBLIC_SHARE, "public");
    case BaseDirectory::video:
      return special(G_USER_DIRECTORY_VIDEOS, "videos");
    case BaseDirectory::resource:
      return executable_folder();
    case BaseDirectory::temp:
      return std::string(g_get_tmp_dir());
    case BaseDirectory::app_config:
      return join(g_get_user_config_dir(), app_identifier);
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data:
      return join(data, app_identifier);
    case BaseDirectory::app_cache:
      return join(g_get_user_cache_dir(), app_identifier);
    case BaseDirectory::app_log:
      // For example, data /home/u/.local/share with identifier com.x gives
      // /home/u/.local/share/com.x/logs.
      return join(join(data, app_identifier), "logs");
    case BaseDirectory::desktop:
      return special(G_USER_DIRECTORY_DESKTOP, "desktop");
    case BaseDirectory::executable: {
      const char* bin = g_getenv("XDG_BIN_HOME");
      // XDG_BIN_HOME is used only when it is absolute; otherwise the result is home +
      // "/.local/bin".
      if (bin != nullptr && g_path_is_absolute(bin)) return std::string(bin);
      return join(join(g_get_home_dir(), ".local"), "bin");
    }
    case BaseDirectory::font:
      return join(data, "fonts");
    case BaseDirectory::home:
      return std::string(g_get_home_dir());
    case BaseDirectory::runtime: {
      const char* runtime = g_getenv("XDG_RUNTIME_DIR");
      // Unlike the executable case, there is no fallback folder: an unset or relative
      // XDG_RUNTIME_DIR is an error.
      if (runtime == nullptr || !g_path_is_absolute(runtime)) {
        return fail("the user has no runtime folder");
      }
      return std::string(runtime);
    }
    case BaseDirectory::template_dir:
      return special(G_USER_DIRECTORY_TEMPLATES, "templates");
  }
  // Reached only for values outside the named enumerators, such as a cast of 0.
  return fail("unknown base directory");
}

}  // namespace kestrel
