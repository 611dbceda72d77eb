// Notifications received by a fake server on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "framework/plugins/notification.h"
#include "framework/plugins/tests/notification_bus_environment.h"
#include "framework/testing/test_app.h"

namespace kestrel::plugins {
namespace {

using testing::NotificationBusEnvironment;

// Registering through a namespace-scope initialiser makes gtest run the environment's SetUp before
// any test in this file and its TearDown after all of them; gtest owns the environment, and the
// returned pointer is not read here.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new NotificationBusEnvironment());

// The second and third fields carry the same identifier, which the first test finds again as the
// icon and as the desktop-entry hint; title and body are moved in.
NotificationRequest request(std::string title, std::string body) {
  return {"Mirelhub Desktop", "com.mirelhub.desktop", "com.mirelhub.desktop", std::move(title),
          std::move(body)};
}

// Counts attempted deliveries and their failures; waits (bounded) for them.
class Attempts {
 public:
  // The returned callback holds this, so an Attempts must outlive every delivery it is given to;
  // each test declares it before the sender, so the sender is destroyed first.
  DeliveryAttempted callback() {
    return [this](Status status) {
      std::lock_guard lock(mutex_);
      ++count_;
      // Only failed deliveries leave text, so an empty errors() means every report so far was a
      // success.
      if (!status) errors_.push_back(status.error());
      // Notifying while the lock is held lets any waiter recheck the count as soon as the lock is
      // released.
      changed_.notify_all();
    };
  }
  // Returns false when the bound passes before count reports arrived; the predicate also covers
  // reports made before the wait began, so wait_for(2) returns at once after two callbacks.
  bool wait_for(size_t count, std::chrono::seconds bound = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return count_ >= count; });
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Returns a copy taken under the lock, so the caller can read it while more callbacks run.
  std::vector<std::string> errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
  std::vector<std::string> errors_;
};

// Every test makes its own sender: its own connection, its own capability
// answer.
TEST(Notification, ShownWithSenderIconTitleBodyAndDesktopEntry) {
  // The fake server lives for the whole program and keeps every notification it has received, so
  // each test counts from what earlier tests left.
  auto& server = *NotificationBusEnvironment::server;
  server.set_capabilities({"body"});
  // wait_for(0) asks for nothing new, so its size is the number already received; this test's
  // notifications then sit at indexes before and before + 1.
  const size_t before = server.wait_for(0).size();
  Attempts attempts;
  {
    // The inner block ends the sender before the errors are read, so any report made while it ends
    // is counted too.
    NotificationSender sender;
    sender.deliver(request("New mail", "Hi <b>&</b> you"), attempts.callback());
    // An empty title and body are still delivered, as the checks on second show.
    sender.deliver(request("", ""), attempts.callback());
    ASSERT_TRUE(attempts.wait_for(2));
  }
  EXPECT_TRUE(attempts.errors().empty());
  // The callbacks may fire before the server has recorded both, so this waits on the server side
  // as well.
  auto got = server.wait_for(before + 2);
  ASSERT_EQ(got.size(), before + 2);
  // Sent in order, from one thread.
  const auto& first = got[before];
  const auto& second = got[before + 1];
  EXPECT_EQ(first.app_name, "Mirelhub Desktop");
  // Zero asks for a new notification instead of replacing one, and the -1 below leaves the expiry
  // to the server, as the desktop notification specification defines.
  EXPECT_EQ(first.replaces_id, 0u);
  EXPECT_EQ(first.app_icon, "com.mirelhub.desktop");
  EXPECT_EQ(first.summary, "New mail");
  EXPECT_EQ(first.body, "Hi <b>&</b> you");  // no markup on this server: sent as is
  EXPECT_TRUE(first.actions.empty());
  EXPECT_EQ(first.string_hints,
            (std::map<std::string, std::string>{{"desktop-entry", "com.mirelhub.desktop"}}));
  EXPECT_EQ(first.expire_timeout, -1);
  EXPECT_EQ(second.summary, "");
  EXPECT_EQ(second.body, "");
}

TEST(Notification, BodyIsEscapedWhereTheServerReadsMarkup) {
  auto& server = *NotificationBusEnvironment::server;
  // With body-markup advertised, the sender escapes the body before sending it.
  server.set_capabilities({"body", "body-markup"});
  const size_t before = server.wait_for(0).size();
  Attempts attempts;
  NotificationSender sender;
  sender.deliver(request("a <i>b</i> & c", "x < y && z > \"q\""), attempts.callback());
  ASSERT_TRUE(attempts.wait_for(1));
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().summary, "a <i>b</i> & c");  // the summary is never markup
  // Less-than, greater-than and ampersand become entities; the double quote passes unchanged.
  EXPECT_EQ(got.back().body, "x &lt; y &amp;&amp; z &gt; \"q\"");
}

TEST(Notification, InvalidUtf8IsMadeValidRatherThanDropped) {
  auto& server = *NotificationBusEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  Attempts attempts;
  NotificationSender sender;
  // The title ends in a byte that is not valid UTF-8; the expected summary replaces that byte
  // instead of losing the title.
  sender.deliver(request("t\xff", "b"), attempts.callback());
  ASSERT_TRUE(attempts.wait_for(1));
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().summary, "t\xEF\xBF\xBD");
}

TEST(Notification, CutAtACharacterBoundary) {
  struct Case {
    std::string text;
    size_t limit;
    std::string cut;
  };
  // Each case keeps the longest prefix within limit that ends on a character boundary; "a" plus a
  // two-byte character at limit 2 keeps 1 byte, and two three-byte characters at limit 5 keep 3.
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"", 0, ""},
      {"a\xC3\xA9", 2, "a"},                            // é does not fit whole
      {"a\xC3\xA9", 3, "a\xC3\xA9"},                    // it does
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},  // € € → €
      {"\xF0\x9F\x98\x80x", 3, ""},                     // a four-byte character at the start
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut_at_character_boundary(c.text, c.limit), c.cut) << c.text << " / " << c.limit;
  }
}

// A page-sized title and body arrive cut to 64 KiB, whole characters only.
TEST(Notification, LongTitleAndBodyAreCut) {
  auto& server = *NotificationBusEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  // One byte followed by two-byte characters puts every character start at an odd index; the limit
  // is even, so byte limit - 1 begins a character that does not fit; with a limit of 4, "x" and
  // one character are kept, 3 bytes.
  std::string title = "x";  // one byte first: the two-byte characters end off the boundary
  while (title.size() < 3 * kNotificationTextLimit) title += "\xC3\xA9";
  // Every byte of this body is a whole character, so it is cut at exactly the limit.
  const std::string body(5 * 1024 * 1024, 'b');
  Attempts attempts;
  NotificationSender sender;
  sender.deliver(request(title, body), attempts.callback());
  ASSERT_TRUE(attempts.wait_for(1));
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().summary.size(), kNotificationTextLimit - 1);
  EXPECT_TRUE(title.starts_with(got.back().summary));
  EXPECT_TRUE(g_utf8_validate(got.back().summary.data(),
                              static_cast<gssize>(got.back().summary.size()), nullptr));
  EXPECT_EQ(got.back().body, body.substr(0, kNotificationTextLimit));
}

TEST(Notification, CapabilitiesAreAskedOnceAConnection) {
  auto& server = *NotificationBusEnvironment::server;
  server.set_capabilities({"body", "body-markup"});
  // The query count is shared across tests, so only its increase is checked.
  const size_t asked = server.capability_queries();
  const size_t before = server.wait_for(0).size();
  Attempts attempts;
  NotificationSender sender;
  // Each body starts with "<", so an escaped body shows that its delivery knew the server reads
  // markup.
  for (int i = 0; i < 5; ++i)
    sender.deliver(request("n", "<" + std::to_string(i)), attempts.callback());
  ASSERT_TRUE(attempts.wait_for(5));
  // Sent after the first five were reported, so the answer must be kept past those deliveries to
  // be reused.
  sender.deliver(request("late", "<"), attempts.callback());
  ASSERT_TRUE(attempts.wait_for(6));
  EXPECT_EQ(server.capability_queries(), asked + 1);
  auto got = server.wait_for(before + 6);
  ASSERT_EQ(got.size(), before + 6);
  // Every body, the late one included, was escaped though only one capability query was made.
  for (size_t i = before; i < got.size(); ++i) EXPECT_TRUE(got[i].body.starts_with("&lt;"));
}

// A server that never answers: every delivery still counts as attempted (its
// calls give up after their timeout), and nothing waits on the caller's side.
TEST(Notification, ServerThatNeverAnswers) {
  auto& server = *NotificationBusEnvironment::server;
  // The silent server holds calls without answering them.
  server.set_silent(true);
  Attempts attempts;
  {
    NotificationSender sender;
    for (int i = 0; i < 40; ++i) sender.deliver(request("hung", "x"), attempts.callback());
    // The 60-second bound of wait_for must cover the sender's call timeout for all 40 reports to
    // arrive.
    ASSERT_TRUE(attempts.wait_for(40));
    // A timed-out call is reported without an error.
    EXPECT_TRUE(attempts.errors().empty());
  }
  // Later tests need a server that answers again.
  server.set_silent(false);
}

// Ending the sender while the server holds its calls cancels them; every
// delivery is still reported.
TEST(Notification, EndingTheSenderReportsWhatWasWaiting) {
  auto& server = *NotificationBusEnvironment::server;
  server.set_silent(true);
  const size_t asked = server.capability_queries();
  Attempts attempts;
  {
    NotificationSender sender;
    NotificationSender unused;  // never delivers: starts nothing, ends cleanly
    for (int i = 0; i < 3; ++i) sender.deliver(request("held", "x"), attempts.callback());
    // The first call (the capabilities) is with the server and held there.
    for (int i = 0; i < 2000 && server.capability_queries() == asked; ++i) g_usleep(10000);
    EXPECT_EQ(server.capability_queries(), asked + 1);
  }
  // Read without waiting right after the block: ending the sender has already reported all three
  // held deliveries.
  EXPECT_EQ(attempts.count(), 3u);
  server.set_silent(false);
}

TEST(Notification, NoSessionBusIsAFailureOfTheDelivery) {
  const std::string address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  Attempts attempts;
  {
    NotificationSender sender;
    // Set after the sender was made, so the failure shows the connection is opened at the first
    // delivery, not at construction.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-bus", TRUE);
    sender.deliver(request("t", "b"), attempts.callback());
    ASSERT_TRUE(attempts.wait_for(1));
    // The address is restored inside the block, before the sender ends and before later tests
    // connect.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
  }
  ASSERT_EQ(attempts.errors().size(), 1u);
  // The failure carries a message.
  EXPECT_FALSE(attempts.errors()[0].empty());
}

class NotificationPluginTest : public ::testing::Test {
 protected:
  // Each test gets a fresh application built with only the notification plugin on a memory
  // backend.
  void SetUp() override {
    backend = std::make_shared<kestrel::testing::MemoryBackend>();
    app = test::build_test_app(Builder(backend).plugin(std::make_shared<NotificationPlugin>()),
                               backend);
  }
  // Sends a page command from window "main" as if from the service page; the plugin's commands
  // carry the "plugin:notification|" prefix.
  Reply call(const std::string& command, Json args) {
    return backend->call("main", "plugin:notification|" + command, std::move(args),
                         std::string(test::kServicePage));
  }
  std::shared_ptr<kestrel::testing::MemoryBackend> backend;
  test::TestApp app;
};

TEST_F(NotificationPluginTest, NativeBuilderSendsUnderTheApplicationsIdentity) {
  auto& server = *NotificationBusEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  Attempts attempts;
  // The native builder takes its application name and identifier from the application handle, not
  // from a request.
  NotificationBuilder(app.handle()).title("T").body("B").show(attempts.callback());
  ASSERT_TRUE(attempts.wait_for(1));
  EXPECT_TRUE(attempts.errors().empty());
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  // The name and identifier come from the test application's identity.
  EXPECT_EQ(got.back().app_name, "Core Test");
  EXPECT_EQ(got.back().app_icon, test::kTestIdentifier);
  EXPECT_EQ(got.back().string_hints.at("desktop-entry"), test::kTestIdentifier);
  EXPECT_EQ(got.back().summary, "T");
  EXPECT_EQ(got.back().body, "B");
}

TEST_F(NotificationPluginTest, PageCommands) {
  auto& server = *NotificationBusEnvironment::server;
  server.set_capabilities({"body"});
  const size_t before = server.wait_for(0).size();
  Reply notified = call("notify", {{"options", {{"title", "Page"}, {"body", "text"}}}});
  ASSERT_TRUE(notified.ok) << notified.json;
  EXPECT_EQ(notified.json, "null");
  // The answer comes after the delivery: the server has it already.
  EXPECT_EQ(server.wait_for(0).size(), before + 1);
  auto got = server.wait_for(before + 1);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().summary, "Page");

  // The three permission commands report permission as granted.
  EXPECT_EQ(call("is_permission_granted", Json::object()).json, "true");
  EXPECT_EQ(call("request_permission", Json::object()).json, "\"granted\"");
  EXPECT_EQ(call("permission_state", Json::object()).json, "\"granted\"");
  Reply unknown = call("get_active", Json::object());
  EXPECT_FALSE(unknown.ok);
  // An unknown command fails with its full name in the message.
  EXPECT_EQ(unknown.json, "\"Command plugin:notification|get_active not found\"");
}

}  // namespace
}  // namespace kestrel::plugins
