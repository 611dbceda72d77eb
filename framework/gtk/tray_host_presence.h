// Whether the session has a tray: a StatusNotifierWatcher on the bus that
// reports a registered StatusNotifierItem host. Followed asynchronously on
// the event-loop thread from construction on; until the first answer (the
// bus says no watcher runs, or the watcher answers the read of its
// property) whether there is a host is not known.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>

#include "framework/base/gobject_ptr.h"

namespace kestrel::gtk {

class TrayHostPresence {
 public:
  TrayHostPresence();
  ~TrayHostPresence();
  TrayHostPresence(const TrayHostPresence&) = delete;
  TrayHostPresence& operator=(const TrayHostPresence&) = delete;

  // True while a watcher is known to have a host.
  bool host_registered() const { return host_registered_; }
  // False until the first answer has come.
  bool known() const { return known_; }

  // Reads the watcher's property again: the watcher protocol announces a
  // host that arrives, but not always one that goes away.
  void refresh();

  // `listener` hears the first answer and every change of host_registered()
  // after it. The id drops it.
  int listen(std::function<void(bool registered)> listener);
  void unlisten(int id);

 private:
  static void on_watcher_appeared(GDBusConnection* bus, const char* name, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection* bus, const char* name, gpointer self);
  static void on_host_registered(GDBusConnection*, const char* sender, const char* path,
                                 const char* iface, const char* signal, GVariant* params,
                                 gpointer self);
  static void on_properties_changed(GDBusConnection*, const char* sender, const char* path,
                                    const char* iface, const char* signal, GVariant* params,
                                    gpointer self);
  static void on_property_read(GObject* bus, GAsyncResult* result, gpointer self);

  void unsubscribe();
  void set_registered(bool registered);

  guint name_watch_ = 0;
  GObjectPtr<GDBusConnection> bus_;  // while a watcher owns its name
  std::string owner_;
  guint host_signal_ = 0;
  guint properties_signal_ = 0;
  GObjectPtr<GCancellable> reads_;  // cancelled when the owner changes
  bool host_registered_ = false;
  bool known_ = false;
  std::map<int, std::function<void(bool)>> listeners_;
  int next_listener_ = 0;
};

}  // namespace kestrel::gtk
