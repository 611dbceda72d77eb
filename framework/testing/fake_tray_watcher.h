// A StatusNotifierWatcher on the session bus, on a connection of its own,
// that reports a tray host or none, comes and goes, and announces a host
// leaving or keeps quiet about it.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace kestrel::testing {

class FakeTrayWatcher {
 public:
  explicit FakeTrayWatcher(bool host);
  ~FakeTrayWatcher();
  FakeTrayWatcher(const FakeTrayWatcher&) = delete;
  FakeTrayWatcher& operator=(const FakeTrayWatcher&) = delete;

  // Takes or gives up the watcher's well-known name (waits until done).
  void own();
  void release();
  // A host registers (StatusNotifierHostRegistered) or leaves (announced by
  // PropertiesChanged unless `announce` is false).
  void set_host(bool host, bool announce = true);
  // StatusNotifierHostRegistered sent by another client of the bus.
  static void forge_host_registered();

 private:
  GDBusConnection* connection_;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  bool host_;
};

// Runs the default main context until `done` holds (fails the test after a
// generous bound).
void spin_until(const std::function<bool()>& done);

}  // namespace kestrel::testing
