// Opening URLs with GIO, showing items with the file manager, and the
// opener's URL scope.
#include "framework/plugins/opener.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cerrno>
#include <string>

#include "framework/plugins/gio_error.h"
#include "framework/plugins/os_error.h"
#include "framework/url/glob.h"

namespace kestrel::plugins {
namespace {

// A pattern that is not a string, or that fails to compile as a glob, matches nothing; the glob is
// compiled anew on every call.
bool glob_matches(const Json& pattern, std::string_view text) {
  if (!pattern.is_string()) return false;
  auto glob = url::Glob::compile(pattern.get_ref<const std::string&>());
  return glob.ok() && glob->matches(text);
}

// An allow entry {"url": glob} admits only the default handler; with
// "app": true any program, with "app": "<desktop id>" that one.
bool entry_admits_program(const Json& entry, std::optional<std::string_view> with) {
  // Without a program, any entry whose URL matched admits the default handler. With one, "app":
  // true admits it, while "app": false or a missing key refuses it. A string must equal `with`
  // exactly, so "org.example.App" does not match an entry naming "org.example.App.desktop".
  if (!with) return true;
  auto app = entry.find("app");
  if (app == entry.end()) return false;
  if (app->is_boolean()) return app->get<bool>();
  return app->is_string() && app->get_ref<const std::string&>() == *with;
}

std::string desktop_id_of(std::string_view with) {
  std::string id(with);
  // A bare id gains the suffix, so "org.example.App" becomes "org.example.App.desktop", while
  // "x.desktop" stays as it is.
  if (!id.ends_with(".desktop")) id += ".desktop";
  return id;
}

}  // namespace

bool opener_scope_admits(const Scope& scope, std::string_view url,
                         std::optional<std::string_view> with) {
  // Every deny entry is tried before any allow entry, so a matching deny wins whatever the order
  // of the lists. Entries that are not objects or lack "url" are skipped in both lists.
  for (const auto& entry : scope.deny) {
    if (entry.is_object() && entry.contains("url") && glob_matches(entry["url"], url)) {
      return false;
    }
  }
  for (const auto& entry : scope.allow) {
    if (entry.is_object() && entry.contains("url") && glob_matches(entry["url"], url) &&
        entry_admits_program(entry, with)) {
      return true;
    }
  }
  return false;
}

std::string not_allowed_to_open_url_text(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

Status open_url(std::string_view url, std::optional<std::string_view> with) {
  // The length is checked before GIO sees the URL; a longer one fails with the text of
  // ENAMETOOLONG.
  if (url.size() > kOpenerTextLimit) return fail(os_error_text(ENAMETOOLONG));
  const std::string uri(url);
  g_autoptr(GError) error = nullptr;
  if (!with) {
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      return fail(gerror_text(error));
    }
    return {};
  }
  const std::string id = desktop_id_of(*with);
  g_autoptr(GDesktopAppInfo) app = g_desktop_app_info_new(id.c_str());
  if (!app) return fail("no installed application " + id);
  // g_app_info_launch_uris takes a GList; one node on the stack, with no neighbours, carries the
  // single URI for the length of the call.
  GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
  if (!g_app_info_launch_uris(G_APP_INFO(app), &uris, nullptr, &error)) {
    return fail(gerror_text(error));
  }
  return {};
}

Status reveal_items_in_dir(OwnBusConnection& bus, const std::vector<std::string>& paths) {
  if (paths.empty()) return fail("no path to reveal");
  for (const auto& path : paths) {
    if (path.size() > kOpenerTextLimit) return fail(os_error_text(ENAMETOOLONG));
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& path : paths) {
    g_autoptr(GError) error = nullptr;
    // g_filename_to_uri refuses a relative path, so such a path fails the whole request here.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      // An initialised builder owns what was added to it, so each early return clears it; on
      // success g_variant_new below takes it over.
      g_variant_builder_clear(&uris);
      return fail(gerror_text(error));
    }
    g_variant_builder_add(&uris, "s", uri);
  }
  auto connection = bus.get();
  if (!connection) {
    g_variant_builder_clear(&uris);
    return fail(connection.error());
  }
  g_autoptr(GError) error = nullptr;
  // The call blocks until the file manager answers, with the default timeout; the empty string is
  // the startup id of ShowItems.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection->get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) return fail(error->message);
  return {};
}

}  // namespace kestrel::plugins
