// A notification server for tests: owns org.freedesktop.Notifications on a
// bus, answers GetCapabilities with the given list and records every Notify.
// Made silent, it records calls but answers none (a hung server); what it
// kept unanswered is answered with an error when it ends.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::plugins::testing {

struct ReceivedNotification {
  std::string app_name;
  uint32_t replaces_id = 0;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> string_hints;
  int32_t expire_timeout = 0;
};

class FakeNotificationServer {
 public:
  FakeNotificationServer(const std::string& bus_address, std::vector<std::string> capabilities)
      : capabilities_(std::move(capabilities)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, bus_address] { serve(bus_address); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
    if (!start_error_.empty()) throw std::runtime_error(start_error_);
  }

  ~FakeNotificationServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  void set_capabilities(std::vector<std::string> capabilities) {
    std::lock_guard lock(mutex_);
    capabilities_ = std::move(capabilities);
  }

  void set_silent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
  }

  // How many GetCapabilities calls have come.
  size_t capability_queries() {
    std::lock_guard lock(mutex_);
    return capability_queries_;
  }

  // Waits (bounded) until `count` notifications have come.
  std::vector<ReceivedNotification> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return received_.size() >= count; });
    return received_;
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
      "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
      "</interface></node>";

  void serve(const std::string& address) {
    g_main_context_push_thread_default(context_);
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    guint registration = 0;
    if (bus) {
      g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kXml, nullptr);
      static const GDBusInterfaceVTable vtable = {
          &FakeNotificationServer::on_call, nullptr, nullptr, {}};
      registration =
          g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                            node->interfaces[0], &vtable, this, nullptr, &error);
      if (registration != 0) {
        g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        guint32 answer = 0;
        if (owned) g_variant_get(owned, "(u)", &answer);
        if (answer != 1) registration = 0;  // 1: primary owner
      }
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
      if (registration == 0) start_error_ = error ? error->message : "server did not start";
    }
    changed_.notify_all();
    if (registration != 0) g_main_loop_run(loop_);
    for (GDBusMethodInvocation* held : held_) {
      g_dbus_method_invocation_return_dbus_error(held, "org.freedesktop.DBus.Error.Failed",
                                                 "the server ended");
    }
    held_.clear();
    if (bus) {
      if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self_pointer) {
    auto* self = static_cast<FakeNotificationServer*>(self_pointer);
    if (std::string(method) == "GetCapabilities") {
      std::lock_guard lock(self->mutex_);
      ++self->capability_queries_;
      if (self->silent_) {
        self->held_.push_back(invocation);
        return;
      }
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& c : self->capabilities_) g_variant_builder_add(&list, "s", c.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
      return;
    }
    ReceivedNotification n;
    const char *app_name, *icon, *summary, *body;
    g_autoptr(GVariantIter) actions = nullptr;
    g_autoptr(GVariantIter) hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &n.replaces_id, &icon, &summary,
                  &body, &actions, &hints, &n.expire_timeout);
    n.app_name = app_name;
    n.app_icon = icon;
    n.summary = summary;
    n.body = body;
    const char* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action)) n.actions.emplace_back(action);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        n.string_hints[key] = g_variant_get_string(value, nullptr);
      }
    }
    {
      std::lock_guard lock(self->mutex_);
      self->received_.push_back(std::move(n));
      if (self->silent_) {
        self->held_.push_back(invocation);
      } else {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u)", static_cast<uint32_t>(self->received_.size())));
      }
    }
    self->changed_.notify_all();
  }

  std::vector<std::string> capabilities_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  std::string start_error_;
  std::vector<ReceivedNotification> received_;
  bool silent_ = false;
  size_t capability_queries_ = 0;
  std::vector<GDBusMethodInvocation*> held_;  // server thread only
};

}  // namespace kestrel::plugins::testing
