// The process plug-in: exit with the page's code, and restart without the
// one-shot deep-link argument (checked in a real child process that
// re-executes itself).
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "framework/plugins/deep_link.h"
#include "framework/plugins/process.h"
#include "framework/testing/memory_backend.h"
#include "framework/testing/test_app.h"

namespace kestrel::plugins {
namespace {

using testing::MemoryBackend;

// Set in the spawned child's environment so main runs child_main instead of the tests.
constexpr const char* kChildVariable = "KESTREL_PROCESS_TEST_CHILD";
// Absent on the child's first run and set by it before it restarts, so the restarted run takes the
// other branch.
constexpr const char* kRestartedVariable = "KESTREL_PROCESS_TEST_RESTARTED";

AppContext test_context() {
  // The deep-link configuration names the scheme "mirel", so the argument given to the child
  // counts as a deep link.
  return test::test_context({{"deep-link", {{"desktop", {{"schemes", {"mirel"}}}}}}});
}

TEST(ProcessPlugin, ExitEndsTheApplicationWithThePagesCode) {
  auto backend = std::make_shared<MemoryBackend>();
  auto app = Builder(backend).plugin(std::make_shared<ProcessPlugin>()).build(test_context());
  ASSERT_TRUE(app) << app.error();
  ASSERT_TRUE(
      WindowBuilder(app->handle(), "main", *url::parse("https://service.example/")).build());
  // invoke does not wait for the reply; run_and_return runs the application until the exit and
  // returns the page's code.
  auto pending = backend->invoke("main", "plugin:process|exit", Json{{"code", 3}},
                                 "https://service.example/en/login");
  EXPECT_EQ(app->run_and_return(), 3);
  // The reply was still delivered before the loop ended.
  ASSERT_TRUE(pending->reply());
  EXPECT_TRUE(pending->reply()->ok);
}

TEST(ProcessPlugin, ExitRefusesACodeThatIsNoInteger) {
  auto backend = std::make_shared<MemoryBackend>();
  auto app = Builder(backend).plugin(std::make_shared<ProcessPlugin>()).build(test_context());
  ASSERT_TRUE(app);
  ASSERT_TRUE(
      WindowBuilder(app->handle(), "main", *url::parse("https://service.example/")).build());
  // The code is a string here, so the command fails.
  const Reply r = backend->call("main", "plugin:process|exit", Json{{"code", "3"}},
                                "https://service.example/en/login");
  EXPECT_FALSE(r.ok);
}

TEST(ProcessPlugin, RestartRunsTheProgramAgainWithoutTheDeepLink) {
  // The test's own executable is spawned again as the child.
  g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  char* argv[] = {self, const_cast<char*>("mirel://auth?code=x"), nullptr};
  g_auto(GStrv) env = g_environ_setenv(g_get_environ(), kChildVariable, "1", TRUE);
  // Removed in case the outer environment has it, so the child starts as a first run.
  env = g_environ_unsetenv(env, kRestartedVariable);
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  int wait_status = 0;
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                           &wait_status, &error))
      << error->message;
  EXPECT_TRUE(g_spawn_check_wait_status(wait_status, nullptr)) << err;
  // One link on the first run and no arguments after the restart show the deep-link argument was
  // dropped.
  EXPECT_STREQ(out, "first run: 1 link\nrestarted with 0 argument(s)\n");
}

// The child: the first run records the deep link, then asks for a restart
// through the page command; the restarted run reports its arguments.
int child_main(int argc) {
  if (g_getenv(kRestartedVariable) != nullptr) {
    std::printf("restarted with %d argument(s)\n", argc - 1);
    return 0;
  }
  // Must be set before the restart call so the restarted process inherits it.
  g_setenv(kRestartedVariable, "1", TRUE);
  auto backend = std::make_shared<MemoryBackend>();
  auto app = Builder(backend)
                 .plugin(std::make_shared<DeepLinkPlugin>())
                 .plugin(std::make_shared<ProcessPlugin>())
                 .build(test_context());  // the process's own arguments
  if (!app) return 10;
  const auto current = app->handle().state<DeepLink>()->get_current();
  // Prints the number of current links, or 0 when there are none.
  std::printf("first run: %zu link\n", current && current->has_value() ? (*current)->size() : 0);
  // Flushes so the line reaches the pipe before the restart replaces the process.
  std::fflush(stdout);
  if (!WindowBuilder(app->handle(), "main", *url::parse("https://service.example/")).build()) {
    return 11;
  }
  // Sent from the memory backend's local page.
  backend->call("main", "plugin:process|restart", Json::object(),
                std::string(testing::kMemoryLocalPage));
  return 12;  // only reached when the restart failed
}

}  // namespace
}  // namespace kestrel::plugins

int main(int argc, char** argv) {
  // Checked before gtest starts, so the child runs no tests.
  if (g_getenv(kestrel::plugins::kChildVariable) != nullptr) {
    return kestrel::plugins::child_main(argc);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
