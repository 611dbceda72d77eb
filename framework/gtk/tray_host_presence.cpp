/*
 * Follows whether a StatusNotifierWatcher on the session bus reports a registered host, and tells
 * listeners. The constructor watches the watcher's bus name. When an owner appears, any earlier
 * subscription is dropped, that owner's host and PropertiesChanged signals are subscribed, and the
 * property is read asynchronously through a cancellable. When the owner vanishes, everything is
 * dropped and no host is reported. Every answer goes through set_registered, which notifies
 * listeners only on the first answer or on a change.
 */
#include "framework/gtk/tray_host_presence.h"

#include <vector>

namespace kestrel::gtk {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";

}  // namespace

TrayHostPresence::TrayHostPresence() {
  // `this` is the user data with no destroy notify, so the destructor must unwatch before the
  // object goes.
  name_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

TrayHostPresence::~TrayHostPresence() {
  // Cancels pending reads first, so a reply still queued completes as cancelled and never uses
  // this object.
  unsubscribe();
  if (name_watch_) g_bus_unwatch_name(name_watch_);
}

int TrayHostPresence::listen(std::function<void(bool)> listener) {
  // Ids start at 1 and are not reused.
  int id = ++next_listener_;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void TrayHostPresence::unlisten(int id) { listeners_.erase(id); }

void TrayHostPresence::set_registered(bool registered) {
  // Repeats are skipped only after the first answer: since known_ starts false, a first false
  // still reaches listeners.
  if (registered == host_registered_ && known_) return;
  host_registered_ = registered;
  known_ = true;
  // A listener may drop itself (or another) while it runs.
  std::vector<int> ids;
  // The ids are copied first, so erasing an entry inside a callback cannot break the loop; each id
  // is looked up again before its call.
  for (const auto& [id, _] : listeners_) ids.push_back(id);
  for (int id : ids) {
    auto it = listeners_.find(id);
    if (it != listeners_.end()) {
      // A copy, so the callable survives if it unlistens itself while it runs.
      auto listener = it->second;
      listener(registered);
    }
  }
}

void TrayHostPresence::unsubscribe() {
  // Cancel before release, so a read in flight finishes with G_IO_ERROR_CANCELLED.
  if (reads_) g_cancellable_cancel(reads_.get());
  reads_.reset();
  if (bus_) {
    if (host_signal_) g_dbus_connection_signal_unsubscribe(bus_.get(), host_signal_);
    if (properties_signal_) g_dbus_connection_signal_unsubscribe(bus_.get(), properties_signal_);
  }
  // Zeroed ids let a later call, such as the destructor after a vanish, skip the unsubscribe.
  host_signal_ = properties_signal_ = 0;
  bus_.reset();
  owner_.clear();
}

void TrayHostPresence::refresh() {
  // Reads only while a watcher owns its name.
  if (!bus_ || !reads_) return;
  // Sent to the owner's unique name, the same one the signals were subscribed from.
  g_dbus_connection_call(
      bus_.get(), owner_.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherInterface, kHostProperty), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, reads_.get(), on_property_read, this);
}

void TrayHostPresence::on_watcher_appeared(GDBusConnection* bus, const char*, const char* owner,
                                           gpointer data) {
  auto* self = static_cast<TrayHostPresence*>(data);
  // A new owner may replace an old one with no vanish between; this clears the old subscriptions
  // and reads.
  self->unsubscribe();
  self->bus_ = retain(bus);
  self->owner_ = owner;
  self->reads_ = adopt(g_cancellable_new());
  // Signals of this owner only: another client cannot claim a host.
  self->host_signal_ = g_dbus_connection_signal_subscribe(
      bus, owner, kWatcherInterface, "StatusNotifierHostRegistered", kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_host_registered, self, nullptr);
  self->properties_signal_ = g_dbus_connection_signal_subscribe(
      bus, owner, "org.freedesktop.DBus.Properties", "PropertiesChanged", kWatcherPath,
      kWatcherInterface, G_DBUS_SIGNAL_FLAGS_NONE, on_properties_changed, self, nullptr);
  // The signals only report later changes; this read gives the current value.
  self->refresh();
}

void TrayHostPresence::on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<TrayHostPresence*>(data);
  self->unsubscribe();
  // No watcher is itself an answer: listeners waiting for the first answer hear false.
  self->set_registered(false);
}

void TrayHostPresence::on_host_registered(GDBusConnection*, const char*, const char*, const char*,
                                          const char*, GVariant*, gpointer data) {
  static_cast<TrayHostPresence*>(data)->set_registered(true);
}

void TrayHostPresence::on_properties_changed(GDBusConnection*, const char*, const char*,
                                             const char*, const char*, GVariant* params,
                                             gpointer data) {
  auto* self = static_cast<TrayHostPresence*>(data);
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  g_autoptr(GVariant) changed = g_variant_get_child_value(params, 1);
  g_autoptr(GVariant) invalidated = g_variant_get_child_value(params, 2);
  gboolean registered = FALSE;
  // A changed value is used as sent; an invalidated one carries no value and is read again.
  if (g_variant_lookup(changed, kHostProperty, "b", &registered)) {
    self->set_registered(registered);
    return;
  }
  g_autofree const char** names = g_variant_get_strv(invalidated, nullptr);
  for (const char** name = names; name && *name; ++name) {
    if (g_strcmp0(*name, kHostProperty) == 0) {
      self->refresh();
      return;
    }
  }
}

void TrayHostPresence::on_property_read(GObject* bus, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // A cancelled read belongs to an owner that is gone (or to a presence
  // that is: `data` is not touched then).
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<TrayHostPresence*>(data);
  if (!reply) {
    // A watcher that cannot answer is no tray.
    self->set_registered(false);
    return;
  }
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // A value that is not a boolean counts as no host.
  self->set_registered(g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                       g_variant_get_boolean(value));
}

}  // namespace kestrel::gtk
