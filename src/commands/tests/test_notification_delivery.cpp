// Notifications and draft commands side by side on a real application, with
// a notification server on a private session bus that never answers: the
// draft commands go on, and every notification call still gets its answer
// once its delivery has been tried.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/testing/fake_notification_server.h"
#include "framework/testing/private_session_bus.h"
#include "src/commands/tests/draft_test_app.h"

namespace mirel {
namespace {

using kestrel::Json;
using kestrel::plugins::testing::FakeNotificationServer;
using kestrel::plugins::testing::PrivateSessionBus;

TEST(NotificationDelivery, DraftCommandsDoNotWaitForAHungServer) {
  draft_testing::private_data_home();
  PrivateSessionBus bus;
  FakeNotificationServer server(bus.address(), {"body"});
  server.set_silent(true);
  draft_testing::DraftTestApp app = draft_testing::build_draft_test_app();
  ASSERT_TRUE(app.app.has_value());

  std::vector<std::shared_ptr<kestrel::testing::PendingReply>> notifications;
  for (int i = 0; i < 40; ++i) {
    notifications.push_back(
        app.backend->invoke("main", "show_notification",
                            Json{{"title", "New mail " + std::to_string(i)}, {"body", "b"}},
                            draft_testing::service_page()));
  }
  // Every one of them reaches the server (the capability query first), and
  // none is answered while the server holds them.
  ASSERT_TRUE(app.backend->run_until([&] { return server.capability_queries() >= 1; }));

  const Json payload = {{"from", "me@example.com"}, {"to", {"you@example.com"}}, {"subject", "Hi"}};
  kestrel::Reply saved = app.call("save_offline_draft", {{"payload", payload}});
  ASSERT_TRUE(saved.ok) << saved.json;
  kestrel::Reply listed = app.call("list_offline_drafts", Json::object());
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_NE(listed.json.find("me@example.com"), std::string::npos);
  for (const auto& pending : notifications) EXPECT_FALSE(pending->reply().has_value());

  // The server's silence runs out: each call is answered, once, with null.
  ASSERT_TRUE(app.backend->run_until(
      [&] {
        for (const auto& pending : notifications) {
          if (!pending->reply()) return false;
        }
        return true;
      },
      std::chrono::seconds(120)));
  for (const auto& pending : notifications) {
    EXPECT_TRUE(pending->reply()->ok);
    EXPECT_EQ(pending->reply()->json, "null");
    EXPECT_EQ(pending->answers(), 1);
  }
  EXPECT_EQ(server.wait_for(0).size(), 40u);
  app.app->shutdown();
}

}  // namespace
}  // namespace mirel
