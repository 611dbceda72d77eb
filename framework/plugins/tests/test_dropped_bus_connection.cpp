// Notifications and the opener on a session bus whose daemon drops every
// connection that sends a message over 32 KiB: the drop costs the plug-in's
// own connection only, never the process or GIO's shared connection, and the
// next request goes out on a new connection.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/plugins/notification.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/tests/notification_bus_environment.h"

namespace kestrel::plugins {
namespace {

using testing::NotificationBusEnvironment;

constexpr size_t kBusMessageLimit = 32 * 1024;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new NotificationBusEnvironment(kBusMessageLimit));

// GIO's shared connection, as the tray and the application hold it.
GDBusConnection* shared_connection() {
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  EXPECT_NE(shared, nullptr);
  return shared;
}

// Runs the default main context until `done` holds, within a generous bound.
bool spin_until(const std::function<bool()>& done) {
  const gint64 give_up = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(DroppedBusConnection, NotificationsGoOnOnANewConnection) {
  g_autoptr(GDBusConnection) shared = shared_connection();
  auto& server = *NotificationBusEnvironment::server;
  const size_t before = server.wait_for(0).size();
  std::atomic<int> attempted = 0;
  std::atomic<int> failed = 0;
  auto count = [&](Status status) {
    if (!status) ++failed;
    ++attempted;
  };
  NotificationSender sender;
  // Under the 64 KiB cut, over the bus's limit: the daemon drops the sender.
  sender.deliver({"App", "org.example.App", "org.example.App", "big", std::string(48 * 1024, 'x')},
                 count);
  ASSERT_TRUE(spin_until([&] { return attempted == 1; }));
  sender.deliver({"App", "org.example.App", "org.example.App", "after", "small"}, count);
  ASSERT_TRUE(spin_until([&] { return attempted == 2; }));
  EXPECT_EQ(failed, 0);
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);  // the big one never reached the server
  EXPECT_EQ(got.back().summary, "after");
  EXPECT_FALSE(g_dbus_connection_is_closed(shared));
}

// org.freedesktop.FileManager1 on the test thread's main context: records the
// URIs of every ShowItems.
class FakeFileManager {
 public:
  FakeFileManager() {
    connection_ = g_dbus_connection_new_for_address_sync(
        NotificationBusEnvironment::bus->address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    EXPECT_NE(connection_, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/>"
        "<arg type='s' direction='in'/></method></interface></node>";
    g_autoptr(GDBusNodeInfo) info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer self) {
          g_autoptr(GVariantIter) uris = nullptr;
          const char* startup = nullptr;
          g_variant_get(params, "(as&s)", &uris, &startup);
          const char* uri = nullptr;
          while (g_variant_iter_loop(uris, "&s", &uri)) {
            static_cast<FakeFileManager*>(self)->shown.emplace_back(uri);
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    registration_ =
        g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<FakeFileManager*>(self)->owned = true;
        },
        nullptr, this, nullptr);
    EXPECT_TRUE(spin_until([this] { return owned; }));
  }
  ~FakeFileManager() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // Reveals `paths` from a worker thread while this thread serves.
  Status reveal(OwnBusConnection& bus, std::vector<std::string> paths) {
    std::atomic<bool> done = false;
    Status result;
    std::thread worker([&] {
      result = reveal_items_in_dir(bus, paths);
      done = true;
    });
    const bool finished = spin_until([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(finished);
    return result;
  }

  std::vector<std::string> shown;
  bool owned = false;

 private:
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
};

TEST(DroppedBusConnection, RevealGoesOnOnANewConnection) {
  g_autoptr(GDBusConnection) shared = shared_connection();
  FakeFileManager file_manager;
  OwnBusConnection bus;
  ASSERT_TRUE(file_manager.reveal(bus, {"/tmp/a b"}).ok());
  const Status dropped = file_manager.reveal(bus, {"/tmp/" + std::string(40 * 1024, 'p')});
  EXPECT_FALSE(dropped.ok());
  ASSERT_TRUE(file_manager.reveal(bus, {"/tmp/c"}).ok());
  EXPECT_EQ(file_manager.shown, (std::vector<std::string>{"file:///tmp/a%20b", "file:///tmp/c"}));
  EXPECT_FALSE(g_dbus_connection_is_closed(shared));
}

// A path or URL over 64 KiB is refused before anything is asked.
TEST(DroppedBusConnection, OverlongPathsAndUrlsAreNamesTooLong) {
  FakeFileManager file_manager;
  OwnBusConnection bus;
  const std::string path = "/tmp/" + std::string(kOpenerTextLimit, 'p');
  const Status revealed = file_manager.reveal(bus, {"/tmp/fine", path});
  ASSERT_FALSE(revealed.ok());
  EXPECT_EQ(revealed.error(), "File name too long (os error 36)");
  const Status opened = open_url("https://example.org/" + std::string(kOpenerTextLimit, 'u'));
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "File name too long (os error 36)");
  EXPECT_TRUE(file_manager.shown.empty());
}

}  // namespace
}  // namespace kestrel::plugins
