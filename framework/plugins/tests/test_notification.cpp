// Notifications received by a fake server on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "framework/core/tests/support/test_app.h"
#include "framework/plugins/notification.h"
#include "framework/plugins/tests/fake_notification_server.h"
#include "framework/plugins/tests/private_session_bus.h"

namespace kestrel::plugins {
namespace {

using testing::FakeNotificationServer;
using testing::PrivateSessionBus;

// One bus and one server for the whole test program: the session bus
// connection of GLib is made once a process.
class NotificationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    bus = std::make_unique<PrivateSessionBus>();
    server =
        std::make_unique<FakeNotificationServer>(bus->address(), std::vector<std::string>{"body"});
  }
  void TearDown() override {
    server.reset();
    bus.reset();
  }
  static inline std::unique_ptr<PrivateSessionBus> bus;
  static inline std::unique_ptr<FakeNotificationServer> server;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NotificationEnvironment);

NotificationRequest request(std::string title, std::string body) {
  return {"Mirelhub Desktop", "com.mirelhub.desktop", std::move(title), std::move(body)};
}

// Runs the hand-over's task on a thread of its own, as the runtime would.
void spawn_detached(std::function<void()> task) { std::thread(std::move(task)).detach(); }

TEST(Notification, ShownWithSenderTitleBodyAndDesktopEntry) {
  auto& server = *NotificationEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  ASSERT_TRUE(show_notification(request("New mail", "Hi <b>&</b> you"), spawn_detached).ok());
  ASSERT_TRUE(show_notification(request("", ""), spawn_detached).ok());
  auto got = server.wait_for(before + 2);
  ASSERT_EQ(got.size(), before + 2);
  // The two tasks race; find each by its title.
  const auto& first = got[before].summary == "New mail" ? got[before] : got[before + 1];
  const auto& second = got[before].summary == "New mail" ? got[before + 1] : got[before];
  EXPECT_EQ(first.app_name, "Mirelhub Desktop");
  EXPECT_EQ(first.replaces_id, 0u);
  EXPECT_EQ(first.app_icon, "");
  EXPECT_EQ(first.body, "Hi <b>&</b> you");  // no markup on this server: sent as is
  EXPECT_TRUE(first.actions.empty());
  EXPECT_EQ(first.string_hints,
            (std::map<std::string, std::string>{{"desktop-entry", "com.mirelhub.desktop"}}));
  EXPECT_EQ(first.expire_timeout, -1);
  EXPECT_EQ(second.summary, "");
  EXPECT_EQ(second.body, "");
}

TEST(Notification, BodyIsEscapedWhereTheServerReadsMarkup) {
  auto& server = *NotificationEnvironment::server;
  server.set_capabilities({"body", "body-markup"});
  const size_t before = server.wait_for(0).size();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr);
  ASSERT_TRUE(deliver_notification(bus, request("a <i>b</i> & c", "x < y && z > \"q\"")).ok());
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().summary, "a <i>b</i> & c");  // the summary is never markup
  EXPECT_EQ(got.back().body, "x &lt; y &amp;&amp; z &gt; \"q\"");
}

TEST(Notification, InvalidUtf8IsMadeValidRatherThanDropped) {
  auto& server = *NotificationEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(deliver_notification(bus, request("t\xff", "b")).ok());
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().summary, "t\xEF\xBF\xBD");
}

class NotificationPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<kestrel::testing::MemoryBackend>();
    app = test::build_test_app(Builder(backend).plugin(std::make_shared<NotificationPlugin>()),
                               backend);
  }
  Reply call(const std::string& command, Json args) {
    return backend->call("main", "plugin:notification|" + command, std::move(args),
                         std::string(test::kServicePage));
  }
  std::shared_ptr<kestrel::testing::MemoryBackend> backend;
  test::TestApp app;
};

TEST_F(NotificationPluginTest, NativeBuilderSendsUnderTheApplicationsIdentity) {
  auto& server = *NotificationEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  ASSERT_TRUE(NotificationBuilder(app.handle()).title("T").body("B").show().ok());
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().app_name, "Core Test");
  EXPECT_EQ(got.back().string_hints.at("desktop-entry"), test::kTestIdentifier);
  EXPECT_EQ(got.back().summary, "T");
  EXPECT_EQ(got.back().body, "B");
}

TEST_F(NotificationPluginTest, PageCommands) {
  auto& server = *NotificationEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  Reply notified = call("notify", {{"options", {{"title", "Page"}, {"body", "text"}}}});
  ASSERT_TRUE(notified.ok) << notified.json;
  EXPECT_EQ(notified.json, "null");
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().summary, "Page");

  EXPECT_EQ(call("is_permission_granted", Json::object()).json, "true");
  EXPECT_EQ(call("request_permission", Json::object()).json, "\"granted\"");
  EXPECT_EQ(call("permission_state", Json::object()).json, "\"granted\"");
  Reply unknown = call("get_active", Json::object());
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.json, "\"Command plugin:notification|get_active not found\"");
}

}  // namespace
}  // namespace kestrel::plugins
