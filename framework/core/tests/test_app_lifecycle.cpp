// Build, set-up, run and exit of the application; window requests from any
// thread; plug-in registration order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework/testing/test_app.h"

namespace kestrel {
namespace {

using testing::MemoryBackend;

// Records "tag=<config JSON>" in the shared log when initialised, so a test can read both the
// order of initialisation and the settings section each plug-in got. With `ok` false it fails with
// "nope"; it declines every command.
struct OrderPlugin : Plugin {
  OrderPlugin(std::string n, std::vector<std::string>* log, std::string tag, bool ok = true)
      : plugin_name(std::move(n)), log(log), tag(std::move(tag)), ok(ok) {}
  std::string_view name() const override { return plugin_name; }
  Status initialize(AppHandle&, const Json& config) override {
    log->push_back(tag + "=" + to_json_text(config));
    if (!ok) return fail("nope");
    return {};
  }
  bool handle_command(std::string_view, CommandCall&) override { return false; }
  std::string plugin_name;
  std::vector<std::string>* log;
  std::string tag;
  bool ok;
};

TEST(Builder, InitialisesPluginsInOrderWithTheirSectionsAndReplacesByName) {
  std::vector<std::string> log;
  auto backend = std::make_shared<MemoryBackend>();
  Builder builder(backend);
  builder.plugin(std::make_shared<OrderPlugin>("a", &log, "a1"))
      .plugin(std::make_shared<OrderPlugin>("b", &log, "b"))
      .plugin(std::make_shared<OrderPlugin>("a", &log, "a2"));
  auto app = builder.build(test::test_context({{"b", Json{{"x", 1}}}}));
  ASSERT_TRUE(app) << app.error();
  // Plug-in "a" is registered twice: a2 replaces a1, which never initialises, and a2 runs after b
  // with null config, since the settings have no section "a".
  EXPECT_EQ(log, (std::vector<std::string>{R"(b={"x":1})", "a2=null"}));
}

TEST(Builder, PluginFailureFailsTheBuild) {
  std::vector<std::string> log;
  Builder builder(std::make_shared<MemoryBackend>());
  builder.plugin(std::make_shared<OrderPlugin>("broken", &log, "x", false));
  auto app = builder.build(test::test_context());
  ASSERT_FALSE(app);
  // The build's error names the plug-in and wraps its own failure text.
  EXPECT_EQ(app.error(), "the plug-in broken failed to initialise: nope");
}

TEST(BuilderDeathTest, BuildFailureWritesTheFrameworkMessageAndExits101) {
  // The threadsafe style starts the child by running the test binary again, so the child is a
  // fresh process rather than a fork of this multi-threaded one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // run() reports the build failure on standard error and ends the process with status 101; the
  // matcher compares the whole standard-error text.
  EXPECT_EXIT(
      {
        std::vector<std::string> log;
        Builder builder(std::make_shared<MemoryBackend>());
        builder.plugin(std::make_shared<OrderPlugin>("broken", &log, "x", false));
        builder.run(test::test_context());
      },
      ::testing::ExitedWithCode(101),
      ::testing::Eq(
          "error while building the Kestrel application: the plug-in broken failed to initialise: "
          "nope\n"));
}

TEST(AppDeathTest, SetupErrorWritesItsTextAndExits101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failing setup hook takes the same path: its text after a fixed prefix, then status 101.
  EXPECT_EXIT(
      {
        Builder builder(std::make_shared<MemoryBackend>());
        builder.setup([](App&) -> Status { return fail("no tray for you"); });
        builder.run(test::test_context());
      },
      ::testing::ExitedWithCode(101),
      ::testing::Eq("Failed to setup app: error encountered during setup hook: no tray for you\n"));
}

TEST(AppDeathTest, ExitRequestEndsTheProcessWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Builder builder(std::make_shared<MemoryBackend>());
        builder.setup([](App& app) -> Status {
          // From a worker thread, as a page command's task would.
          app.handle().spawn([handle = app.handle()] { handle.exit(42); });
          return {};
        });
        builder.run(test::test_context());
      },
      ::testing::ExitedWithCode(42), ::testing::IsEmpty());
}

TEST(AppDeathTest, ExitWithoutALoopEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the backend refusing posts, exit has no loop to hand the request to and must end the
  // process itself with status 5; if it returned, the abort would end it with a different status.
  EXPECT_EXIT(
      {
        auto backend = std::make_shared<MemoryBackend>();
        auto app = Builder(backend).build(test::test_context());
        backend->stop_accepting_posts();
        app->handle().exit(5);
        std::abort();  // not reached
      },
      ::testing::ExitedWithCode(5), ::testing::IsEmpty());
}

TEST(App, SetupRunsOnceOnTheLoopAndExitStatusComesBack) {
  auto backend = std::make_shared<MemoryBackend>();
  int setups = 0;
  std::thread::id setup_thread;
  auto app = Builder(backend)
                 .setup([&](App& a) -> Status {
                   ++setups;
                   setup_thread = std::this_thread::get_id();
                   a.handle().exit(7);
                   return {};
                 })
                 .build(test::test_context());
  ASSERT_TRUE(app);
  // build() only keeps the setup hook. run_and_return runs the loop, the hook runs there once on
  // this thread (the loop thread), and its exit(7) comes back as the return value.
  EXPECT_EQ(setups, 0);  // not before the loop runs
  EXPECT_EQ(app->run_and_return(), 7);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(setup_thread, std::this_thread::get_id());
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<MemoryBackend>();
    app = test::build_test_app(Builder(backend), backend);
  }
  std::shared_ptr<MemoryBackend> backend;
  test::TestApp app;
};

// Each request made on a worker is posted to the loop rather than run there. After join() the
// backend has seen nothing, and pumping the loop until five operations arrive shows them in the
// order made, all on the loop thread, with the load carrying the target's href.
TEST_F(WindowsTest, RequestsFromAWorkerRunOnTheLoopInTheOrderMade) {
  const auto target = *url::parse("https://service.example/en/account/thread/abc");
  app.handle()
      .spawn([&, handle = app.handle()] {
        auto window = handle.get_window("main");
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->load_url(target));
        EXPECT_TRUE(window->unminimize());
        EXPECT_TRUE(window->show());
        EXPECT_TRUE(window->set_focus());
        EXPECT_TRUE(window->hide());
      })
      .join();
  EXPECT_TRUE(backend->ops().empty());  // nothing ran on the worker
  ASSERT_TRUE(backend->run_until([&] { return backend->ops().size() == 5; }));
  const auto ops = backend->ops();
  const std::vector<std::string> expected = {"load_url", "unminimize", "show", "set_focus", "hide"};
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(ops[i].op, expected[i]);
    EXPECT_EQ(ops[i].thread, backend->loop_thread());
  }
  EXPECT_EQ(ops[0].arg, target.href());
}

// On the loop thread a request runs at once, with no pumping.
TEST_F(WindowsTest, RequestsOnTheLoopRunAtOnce) {
  ASSERT_TRUE(app.handle().get_window("main")->show());
  ASSERT_EQ(backend->ops().size(), 1u);
  EXPECT_EQ(backend->ops()[0].op, "show");
}

// The handler vetoes the close and hides the window instead: request_close reports false, the
// window is still found under "main", and the last backend operation is the hide.
TEST_F(WindowsTest, CloseHandlerCanKeepTheWindow) {
  auto window = *app.handle().get_window("main");
  int requests = 0;
  window.on_window_event([&](const WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::close_requested) return;
    ++requests;
    event.prevent_close();
    (void)window.hide();
  });
  EXPECT_FALSE(backend->request_close("main"));
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(app.handle().get_window("main"));
  EXPECT_EQ(backend->ops().back().op, "hide");
}

TEST_F(WindowsTest, SecondWindowWithTheSameLabelIsRefused) {
  // Labels are unique per application; the refusal names the label.
  auto again = WindowBuilder(app.handle(), "main", *url::parse(test::kServicePage)).build();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window with the label main already exists");
}

TEST_F(WindowsTest, WindowBuilderHandsItsSettingsToTheBackend) {
  ASSERT_TRUE(WindowBuilder(app.handle(), "w", *url::parse("https://service.example/en/login"))
                  .title("T")
                  .inner_size(1280, 800)
                  .min_inner_size(960, 640)
                  .user_agent("UA")
                  .initialization_script_for_main_only("s()")
                  .build());
  // The backend records each built window's settings, and the title, sizes, user agent and
  // main-frame script arrive as given.
  const auto spec = backend->window_spec("w");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->url, "https://service.example/en/login");
  EXPECT_EQ(spec->title, "T");
  EXPECT_EQ(spec->width, 1280);
  EXPECT_EQ(spec->min_inner_size, std::make_pair(960.0, 640.0));
  EXPECT_EQ(spec->user_agent, "UA");
  EXPECT_EQ(spec->main_frame_script, "s()");
}

TEST_F(WindowsTest, PageWindowCommands) {
  const std::string local(testing::kMemoryLocalPage);
  // Window commands from the local page: hide succeeds, so is_visible then answers false, and the
  // title is the one build_test_app set. A command the window plug-in lacks fails with a not-found
  // text naming it, and leaves hide as the last operation.
  EXPECT_TRUE(backend->call("main", "plugin:window|hide", {}, local).ok);
  EXPECT_EQ(backend->call("main", "plugin:window|is_visible", {}, local).json, "false");
  EXPECT_EQ(backend->call("main", "plugin:window|title", {}, local).json, "\"Main\"");
  EXPECT_EQ(backend->call("main", "plugin:window|get_all_windows", {}, local).json, R"(["main"])");
  const Reply unknown = backend->call("main", "plugin:window|current_monitor", {}, local);
  EXPECT_EQ(unknown.json, "\"Command plugin:window|current_monitor not found\"");
  EXPECT_EQ(backend->ops().back().op, "hide");
}

}  // namespace
}  // namespace kestrel
