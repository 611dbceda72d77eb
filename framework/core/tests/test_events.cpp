// Events: native listeners, page subscriptions, page and native emission, and
// the threads each runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "framework/core/app_core.h"
#include "framework/core/event_bus.h"
#include "framework/testing/test_app.h"

namespace kestrel {
namespace {

using testing::MemoryBackend;

// Each test gets a fresh MemoryBackend and an app built over it, so native listeners, page
// subscriptions and recorded page callbacks never carry over from one test to the next.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<MemoryBackend>();
    app = test::build_test_app(Builder(backend), backend);
  }

  // Sends `command` as the page of window "main" at the service page URL would, and returns the
  // reply synchronously, so a test can check it right after the call.
  Reply page(std::string command, Json args) {
    return backend->call("main", std::move(command), std::move(args),
                         std::string(test::kServicePage));
  }

  // Subscribes the main page to `event`, delivering to page callback id `callback`; the
  // subscription's EventId comes back as the reply's JSON value. A failed reply is recorded by
  // EXPECT_TRUE, but the reply is still parsed.
  EventId page_listen(const std::string& event, uint64_t callback, Json target = nullptr) {
    const Reply r =
        page("plugin:event|listen", {{"event", event}, {"target", target}, {"handler", callback}});
    EXPECT_TRUE(r.ok) << r.json;
    return parse_json(r.json)->get<EventId>();
  }

  std::shared_ptr<MemoryBackend> backend;
  test::TestApp app;
};

// What a native listener saw, with the thread it ran on.
struct Seen {
  // Guards both vectors, because the handler can run on a worker thread while the test thread
  // calls size().
  std::mutex mutex;
  std::vector<Event> events;
  std::vector<std::thread::id> threads;
  // The returned handler captures `this`, so a Seen must outlive every listener registered with
  // it; the tests keep each Seen on the stack for the whole test.
  EventHandler handler() {
    return [this](const Event& e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
      threads.push_back(std::this_thread::get_id());
    };
  }
  size_t size() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

TEST_F(EventsTest, NativeListenersHearNativeEmissionsUntilUnlistened) {
  Seen seen, other;
  // Native listeners are keyed by event name: emitting "greet" must not reach the "other"
  // listener.
  const EventId id = app.handle().listen("greet", seen.handler());
  app.handle().listen("other", other.handler());

  app.handle().emit("greet", Json{{"n", 1}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.events[0].name, "greet");
  // The event carries the id that listen returned, so one handler registered twice can tell the
  // registrations apart.
  EXPECT_EQ(seen.events[0].id, id);
  EXPECT_EQ(seen.events[0].payload_json, R"({"n":1})");
  // Native emission calls listeners synchronously on the emitting thread, which is why the count
  // is already 1 with no pumping of the loop.
  EXPECT_EQ(seen.threads[0], std::this_thread::get_id());  // the emitting thread
  EXPECT_EQ(other.size(), 0u);

  app.handle().unlisten(id);
  // After unlisten, a second emit leaves the count at 1; a null payload is accepted.
  app.handle().emit("greet", nullptr);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(EventsTest, EmitFromWorkerRunsListenerThereAndDeliversToPagesOnLoop) {
  Seen seen;
  app.handle().listen("tick", seen.handler());
  const EventId page_id = page_listen("tick", 7);

  std::thread::id worker;
  app.handle()
      .spawn([&, handle = app.handle()] {
        worker = std::this_thread::get_id();
        handle.emit("tick", "payload");
      })
      .join();
  // join() returns only after the worker's emit, and native listeners ran inside that emit, so the
  // count is exact here.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.threads[0], worker);

  // Page delivery is queued to the loop rather than made on the worker; run_until drives the loop
  // until the one callback is recorded.
  ASSERT_TRUE(backend->run_until([&] { return backend->page_callbacks().size() == 1; }));
  const auto callback = backend->page_callbacks()[0];
  // Frame 1 is the frame that page() calls come from, and 7 is the handler id passed to
  // page_listen.
  EXPECT_EQ(callback.frame_id, 1u);
  EXPECT_EQ(callback.callback_id, 7u);
  EXPECT_EQ(callback.thread, backend->loop_thread());
  // A page receives an object holding the event name, the page subscription's id and the payload,
  // not the bare payload.
  EXPECT_EQ(*parse_json(callback.payload_json),
            (Json{{"event", "tick"}, {"id", page_id}, {"payload", "payload"}}));
}

TEST_F(EventsTest, PageEmitRunsNativeListenersOnAWorkerThread) {
  Seen seen;
  app.handle().listen("mirel-desktop-navigate", seen.handler());
  const Reply r = page("plugin:event|emit",
                       {{"event", "mirel-desktop-navigate"}, {"payload", {{"threadId", "abc"}}}});
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  // The emit reply is "null" and comes only after native listeners ran, so the size check needs no
  // waiting.
  ASSERT_EQ(seen.size(), 1u);  // the reply comes after the listeners ran
  EXPECT_EQ(seen.events[0].payload_json, R"({"threadId":"abc"})");
  EXPECT_NE(seen.threads[0], backend->loop_thread());
}

TEST_F(EventsTest, PageUnlistenStopsDelivery) {
  const EventId id = page_listen("news", 3);
  // Unlisten needs both the event name and the id that listen returned.
  ASSERT_TRUE(page("plugin:event|unlisten", {{"event", "news"}, {"eventId", id}}).ok);
  app.handle().emit("news", 1);
  // Runs the loop's pending work, so that any delivery queued by the emit would have been recorded
  // before the check.
  backend->pump();
  EXPECT_TRUE(backend->page_callbacks().empty());
}

TEST_F(EventsTest, EmitToReachesOnlyTheTargetedPages) {
  // Window "second" exists but has no subscription, so an emission aimed at it reaches no page.
  ASSERT_TRUE(WindowBuilder(app.handle(), "second", *url::parse(test::kServicePage)).build());
  page_listen("e", 1);
  // Only the "main" emission (payload 2) reaches the main page's default-target subscription;
  // app-targeted emissions reach only subscriptions made with an app target.
  app.handle().emit_to({EventTarget::Kind::window, "second"}, "e", 1);
  app.handle().emit_to({EventTarget::Kind::window, "main"}, "e", 2);
  app.handle().emit_to({EventTarget::Kind::app, ""}, "e", 3);
  backend->pump();
  ASSERT_EQ(backend->page_callbacks().size(), 1u);
  EXPECT_EQ(parse_json(backend->page_callbacks()[0].payload_json)->at("payload"), 2);
}

TEST_F(EventsTest, ClosedWindowLosesItsSubscriptions) {
  page_listen("e", 1);
  // Closing the window drops its subscriptions along with the window, so the later emit records no
  // page callback.
  ASSERT_TRUE(backend->request_close("main"));
  EXPECT_FALSE(app.handle().get_window("main"));
  app.handle().emit("e", 1);
  backend->pump();
  EXPECT_TRUE(backend->page_callbacks().empty());
}

TEST_F(EventsTest, SubscriptionsEndWithTheDocumentThatMadeThem) {
  // Frames 1 and 2 of "main", frame 1 of "second": only what frame 1 of
  // "main" subscribed ends when its document is replaced. (Pages of
  // "second" have no grant to listen: its subscription is made directly.)
  ASSERT_TRUE(WindowBuilder(app.handle(), "second", *url::parse(test::kServicePage)).build());
  const std::string service(test::kServicePage);
  const Json listen = {{"event", "e"}, {"target", nullptr}};
  // Like page_listen, but it names the window and frame explicitly.
  auto listen_from = [&](const std::string& window, uint64_t frame, uint64_t callback) {
    Json args = listen;
    args["handler"] = callback;
    EXPECT_TRUE(backend->call(window, "plugin:event|listen", args, service, frame).ok);
  };
  listen_from("main", 1, 10);
  listen_from("main", 1, 11);
  listen_from("main", 2, 20);
  // Built by hand and handed straight to the event bus, because a page of "second" cannot call
  // listen.
  PageSubscription elsewhere;
  elsewhere.event = "e";
  elsewhere.window_label = elsewhere.webview_label = "second";
  elsewhere.frame_id = 1;
  elsewhere.callback_id = 30;
  app.handle().core()->events.subscribe(elsewhere);
  // Drops callbacks 10 and 11 (main, frame 1) only; 20 (frame 2) and 30 (other window) stay.
  backend->replace_document("main", 1);
  // The new document subscribes again (the bridge does on every load).
  listen_from("main", 1, 12);

  app.handle().emit("e", 1);
  backend->pump();
  std::vector<std::pair<std::string, uint64_t>> reached;
  // Sorted first, because delivery order across windows and frames is not part of the rule being
  // checked.
  for (const auto& c : backend->page_callbacks()) reached.emplace_back(c.window, c.callback_id);
  std::sort(reached.begin(), reached.end());
  EXPECT_EQ(reached, (std::vector<std::pair<std::string, uint64_t>>{
                         {"main", 12}, {"main", 20}, {"second", 30}}));

  // A frame that goes away takes its subscriptions along; a frame without
  // any changes nothing.
  backend->replace_document("main", 2);
  // Frame 99 had no subscriptions, so replacing it changes nothing: after frame 2 goes, 12 and 30
  // remain, which makes the count 2.
  backend->replace_document("main", 99);
  EXPECT_EQ(app.handle().core()->events.collect({}, "e").pages.size(), 2u);
}

TEST_F(EventsTest, InvalidNamesAreRefused) {
  // Each name must be refused by both listen and emit with the same error text.
  for (const char* name : {"", "has space", "dot.ted", "\xc3\xa9", "semi;colon"}) {
    SCOPED_TRACE(name);
    for (const char* command : {"plugin:event|listen", "plugin:event|emit"}) {
      const Reply r = page(command, {{"event", name}, {"handler", 1}});
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(parse_json(r.json)->get<std::string>(), kInvalidEventNameText);
    }
  }
  // Slashes, colons, underscores, dashes, digits and capitals are allowed, unlike the spaces, dots
  // and semicolons above.
  EXPECT_TRUE(is_valid_event_name("deep-link://new-url"));
  EXPECT_TRUE(is_valid_event_name("A_b-9/c:d"));
}

TEST(EventTargets, WhichPagesAnEmissionReaches) {
  using Kind = EventTarget::Kind;
  // Three subscriptions from window and webview "main": one with the default target, one targeted
  // at the app, and one at window "other".
  const PageSubscription in_main{1, "e", {}, "main", "main", 1, 1};
  const PageSubscription for_app{2, "e", {Kind::app, ""}, "main", "main", 1, 1};
  const PageSubscription for_other{3, "e", {Kind::window, "other"}, "main", "main", 1, 1};
  struct Case {
    EventTarget target;
    // Each row says whether the target reaches in_main, for_app and for_other in turn; for example
    // Kind::app reaches only the app-targeted subscription, and Kind::any reaches all three.
    bool main, app, other;
  } cases[] = {
      {{Kind::any, ""}, true, true, true},           {{Kind::app, ""}, false, true, false},
      {{Kind::window, "main"}, true, false, false},  {{Kind::webview, "main"}, true, false, false},
      {{Kind::window, "other"}, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.target.kind));
    EXPECT_EQ(reaches_page(c.target, in_main), c.main);
    EXPECT_EQ(reaches_page(c.target, for_app), c.app);
    EXPECT_EQ(reaches_page(c.target, for_other), c.other);
  }
  // Native listeners hear untargeted and app-targeted emissions, but not emissions aimed at a
  // window.
  EXPECT_TRUE(reaches_native({Kind::any, ""}));
  EXPECT_TRUE(reaches_native({Kind::app, ""}));
  EXPECT_FALSE(reaches_native({Kind::window, "main"}));
}

}  // namespace
}  // namespace kestrel
