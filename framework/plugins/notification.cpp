// Desktop notifications over org.freedesktop.Notifications.
#include <gio/gio.h>

#include <string>
#include <string_view>

#include "framework/core/gobject_ptr.h"
#include "framework/plugins/notification.h"

namespace kestrel::plugins {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// D-Bus strings must be UTF-8; a stray byte would drop the whole message.
std::string valid_utf8(std::string_view text) {
  g_autofree char* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return made;
}

bool server_reads_body_markup(GDBusConnection* bus) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) return false;
  g_autoptr(GVariantIter) capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  const char* capability = nullptr;
  while (g_variant_iter_loop(capabilities, "&s", &capability)) {
    if (std::string_view(capability) == "body-markup") return true;
  }
  return false;
}

}  // namespace

std::string escape_body_markup(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Status deliver_notification(GDBusConnection* bus, const NotificationRequest& request) {
  // The body is shown as given: where the server reads markup, markup
  // characters of the text must not turn into markup.
  const std::string body =
      server_reads_body_markup(bus) ? escape_body_markup(request.body) : request.body;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(valid_utf8(request.desktop_entry).c_str()));
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", valid_utf8(request.app_name).c_str(), 0u,
                                       "", valid_utf8(request.title).c_str(),
                                       valid_utf8(body).c_str(), nullptr, &hints, -1);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) return fail(error->message);
  return {};
}

Status show_notification(NotificationRequest request,
                         const std::function<void(std::function<void()>)>& spawn) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* raw = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!raw) return fail(error->message);
  std::shared_ptr<GDBusConnection> bus = adopt(raw);
  spawn([bus, request = std::move(request)] {
    // Nobody waits for the server's answer: its failures are dropped.
    (void)deliver_notification(bus.get(), request);
  });
  return {};
}

}  // namespace kestrel::plugins
