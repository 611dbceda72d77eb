// Routing of page calls: permission check, plug-ins, the invoke handler, and
// the reply rule (answered exactly once, never left pending).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/testing/test_app.h"

namespace kestrel {
namespace {

using testing::MemoryBackend;

// The error value of a reply is a JSON string; this returns its text.
std::string error_text(const Reply& reply) { return parse_json(reply.json)->get<std::string>(); }

// A plug-in that records what reaches it and answers "echo".
struct RecordingPlugin : Plugin {
  explicit RecordingPlugin(std::string n) : plugin_name(std::move(n)) {}
  std::string_view name() const override { return plugin_name; }
  Status initialize(AppHandle&, const Json&) override { return {}; }
  // Accepts only echo, open_url and get_current and declines anything else by returning false; for
  // an accepted call it keeps the global scope pointer and the grant count for
  // PluginCallsGetGrantsAndTheirGlobalScope, then answers with the command's name.
  bool handle_command(std::string_view command, CommandCall& call) override {
    if (command != "echo" && command != "open_url" && command != "get_current") return false;
    seen_scope = call.global_scope;
    grant_count = call.grants.size();
    call.reply.resolve(std::string(command));
    return true;
  }
  std::string plugin_name;
  // Not owned; it stays null until a call arrives, and it stays null if the call has no global
  // scope.
  const Scope* seen_scope = nullptr;
  size_t grant_count = 0;
};

class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<MemoryBackend>();
    opener = std::make_shared<RecordingPlugin>("opener");
    deep_link = std::make_shared<RecordingPlugin>("deep-link");
    Builder builder(backend);
    // The handler records the thread and command of every call it sees, including calls it
    // declines, so tests can tell whether routing reached it at all.
    builder.plugin(opener).plugin(deep_link).invoke_handler([this](CommandCall call) {
      handler_threads.push_back(std::this_thread::get_id());
      handler_commands.push_back(call.command);
      if (call.command == "save_offline_draft") {
        call.reply.resolve("saved");
        return true;
      }
      // Only "first" reaches the page; the later reject is ignored, as
      // FirstAnswerWinsAndLaterOnesAreIgnored checks.
      if (call.command == "show_notification") {  // answers twice
        call.reply.resolve("first");
        call.reply.reject("second");
        return true;
      }
      // Returning true without answering: the page gets a rejection with kReplyDroppedText instead
      // of waiting forever.
      if (call.command == "list_offline_drafts") return true;  // takes it, drops it
      if (call.command == "get_network_status") {
        // The reply is copied into the task and resolved from a worker thread after the handler
        // has already returned.
        call.webview.app->spawn([reply = call.reply] { reply.resolve(true); });
        return true;
      }
      // A declined call becomes "Command ... not found" for a page that passed the access check.
      return false;
    });
    app = test::build_test_app(std::move(builder), backend);
  }

  std::shared_ptr<MemoryBackend> backend;
  std::shared_ptr<RecordingPlugin> opener, deep_link;
  test::TestApp app;
  // Written from the loop thread and read by the test after run_until or a synchronous call
  // returns.
  std::vector<std::thread::id> handler_threads;
  std::vector<std::string> handler_commands;
};

struct RouteCase {
  const char* name;
  std::string command;
  std::string window;
  std::string_view page;
  bool ok;
  // For a successful call this is the answered JSON string value; for a failed call it is the
  // error text.
  std::string text;  // the value (JSON string) or the error text
  bool reaches_handler;
};

TEST_F(RoutingTest, Matrix) {
  const std::string local(testing::kMemoryLocalPage);
  // Trace: remote program commands need a grant, while a local page may call them from any window;
  // unknown remote names are refused before the handler, but a local Save_Offline_Draft reaches it
  // and is not found, because names are case-sensitive; a granted command with no handler is "not
  // found"; channel fetch skips the access check and fails only because nothing is waiting.
  const RouteCase cases[] = {
      {"opener command outside the grants", "plugin:opener|echo", "main", test::kServicePage, false,
       "Command plugin:opener|echo not allowed by ACL", false},
      {"granted core command, remote", "plugin:app|name", "main", test::kServicePage, true,
       "Core Test", false},
      {"granted core command, local", "plugin:app|version", "main", local, true, "2.3.4", false},
      {"plug-in command outside the grants", "plugin:window|set_title", "main", local, false,
       "Command plugin:window|set_title not allowed by ACL", false},
      {"granted, foreign origin", "plugin:app|name", "main", test::kForeignPage, false,
       "Command plugin:app|name not allowed by ACL", false},
      {"granted, other window", "plugin:app|name", "main2", test::kServicePage, false,
       "Command plugin:app|name not allowed by ACL", false},
      {"program command, remote, granted", "save_offline_draft", "main", test::kServicePage, true,
       "saved", true},
      {"program command, local, any window", "save_offline_draft", "other", local, true, "saved",
       true},
      {"unknown program command, local", "Save_Offline_Draft", "main", local, false,
       "Command Save_Offline_Draft not found", true},
      {"unknown program command, remote", "nope", "main", test::kServicePage, false,
       "Command nope not allowed by ACL", false},
      {"granted, unknown to its plug-in", "plugin:app|register_listener", "main",
       test::kServicePage, false, "Command plugin:app|register_listener not found", false},
      {"granted, plug-in not registered", "plugin:store|get", "main", test::kServicePage, false,
       "Command plugin:store|get not found", false},
      {"granted to a registered plug-in", "plugin:deep-link|get_current", "main",
       test::kServicePage, true, "get_current", false},
      {"channel fetch needs no grant", "plugin:__kestrel_channel__|fetch", "x", test::kForeignPage,
       false, "no channel data is waiting to be fetched", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows other than main are created on first use, with the service page URL; the frame URL
    // of the call comes from the case.
    if (c.window != "main" && !app.handle().get_window(c.window)) {
      ASSERT_TRUE(WindowBuilder(app.handle(), c.window, *url::parse(test::kServicePage)).build());
    }
    handler_commands.clear();
    const Reply reply = backend->call(c.window, c.command, Json::object(), std::string(c.page));
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(parse_json(reply.json)->get<std::string>(), c.text);
    // Tells whether the invoke handler saw the call, separately from whether the call succeeded.
    EXPECT_EQ(!handler_commands.empty(), c.reaches_handler);
  }
}

TEST_F(RoutingTest, PluginCallsGetGrantsAndTheirGlobalScope) {
  ASSERT_TRUE(
      backend->call("main", "plugin:opener|open_url", {}, std::string(test::kServicePage)).ok);
  ASSERT_NE(opener->seen_scope, nullptr);
  // The opener plug-in's global scope has four allow entries, and one grant applies to this call.
  EXPECT_EQ(opener->seen_scope->allow.size(), 4u);
  EXPECT_EQ(opener->grant_count, 1u);  // the service-origin entry of its run

  // The deep-link plug-in has no global scope, so its call carries a null pointer.
  ASSERT_TRUE(backend->call("main", "plugin:deep-link|get_current", {}).ok);
  EXPECT_EQ(deep_link->seen_scope, nullptr);
}

TEST_F(RoutingTest, FirstAnswerWinsAndLaterOnesAreIgnored) {
  auto pending =
      backend->invoke("main", "show_notification", Json::object(), std::string(test::kServicePage));
  // Waits for the first answer, then pumps once more so that the second answer, if it were
  // delivered, would be counted.
  ASSERT_TRUE(backend->run_until([&] { return pending->reply().has_value(); }));
  backend->pump();
  EXPECT_EQ(pending->answers(), 1);
  EXPECT_TRUE(pending->reply()->ok);
  EXPECT_EQ(pending->reply()->json, "\"first\"");
}

TEST_F(RoutingTest, TakenButDroppedCallIsRejectedNotLeftPending) {
  const Reply reply =
      backend->call("main", "list_offline_drafts", Json::object(), std::string(test::kServicePage));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(error_text(reply), kReplyDroppedText);
}

TEST_F(RoutingTest, TaskAnswersFromWorkerThread) {
  const Reply reply =
      backend->call("main", "get_network_status", Json::object(), std::string(test::kServicePage));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "true");
}

// Twenty calls are sent from a worker thread; run_until then drives the loop until the handler has
// seen all twenty.
TEST_F(RoutingTest, HandlerRunsOnLoopThreadInArrivalOrder) {
  // Calls made from a worker thread are delivered through the loop.
  std::thread sender([&] {
    for (int i = 0; i < 20; ++i) {
      backend->invoke("main", "unknown_" + std::to_string(i), Json::object());
    }
  });
  sender.join();
  ASSERT_TRUE(backend->run_until([&] { return handler_commands.size() == 20; }));
  // The handler sees the calls in the order they were sent, and each on the loop thread, even
  // though none of the unknown_ commands is taken.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(handler_commands[i], "unknown_" + std::to_string(i));
  for (const auto& id : handler_threads) EXPECT_EQ(id, backend->loop_thread());
}

// A document whose own origin is opaque (a sandboxed frame of a service page)
// speaks for no origin: at a granted URL it gets what a foreign page gets,
// before and after the same URL's own documents are granted (the memo of
// decisions is keyed by URL).
TEST_F(RoutingTest, ADocumentOfAnOpaqueOriginIsJudgedAsAForeignPage) {
  struct OpaqueCase {
    const char* command;
    bool granted_to_the_service_page;
    std::string opaque_text;  // the error text the opaque document gets
  };
  const OpaqueCase cases[] = {
      {"plugin:app|name", true, "Command plugin:app|name not allowed by ACL"},
      {"save_offline_draft", true, "Command save_offline_draft not allowed by ACL"},
      {"plugin:__kestrel_channel__|fetch", false, "no channel data is waiting to be fetched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Both requests share the same URL and frame and differ only in opaque_origin.
    auto request = [&](bool opaque) {
      return InvokeRequest{.command = c.command,
                           .body = Json::object(),
                           .window_label = "main",
                           .webview_label = "main",
                           .frame_url = std::string(test::kServicePage),
                           .frame_id = 1,
                           .opaque_origin = opaque};
    };
    // The non-opaque call before and after the two opaque rounds must give the same result, and
    // the second opaque round repeats the same URL, so a memo keyed by URL must not carry a
    // decision from one kind of document to the other.
    EXPECT_EQ(backend->call(request(false)).ok, c.granted_to_the_service_page);
    for (int round = 0; round < 2; ++round) {
      handler_commands.clear();
      const Reply reply = backend->call(request(true));
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(error_text(reply), c.opaque_text);
      EXPECT_TRUE(handler_commands.empty());
    }
    EXPECT_EQ(backend->call(request(false)).ok, c.granted_to_the_service_page);
  }
}

TEST_F(RoutingTest, UnparsableFrameUrlIsRefused) {
  // A frame URL that cannot be parsed is refused with the access text, not with a parse error.
  const Reply reply = backend->call("main", "save_offline_draft", Json::object(), "not a url");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(error_text(reply), "Command save_offline_draft not allowed by ACL");
}

// A refused name is echoed whole, however long (and is not kept by the
// router's memo, see test_access_memo.cpp); asking again gives the same.
TEST_F(RoutingTest, LongRefusedNamesAreEchoedExactly) {
  // 300,000 characters; the error must echo the whole name on both rounds.
  const std::string command = "plugin:opener|" + std::string(300'000, 'n');
  for (int round = 0; round < 2; ++round) {
    const Reply reply =
        backend->call("main", command, Json::object(), std::string(test::kServicePage));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(error_text(reply), "Command " + command + " not allowed by ACL");
  }
}

// Arguments nested deeper than the bound never reach a command; an ACL
// refusal still comes first.
TEST_F(RoutingTest, ArgumentsNestedTooDeepAreRefused) {
  struct Case {
    const char* name;
    std::string command;
    int depth;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"at the bound", "save_offline_draft", 512, true, "saved"},
      {"one deeper", "save_offline_draft", 513, false, "JSON nested deeper than 512 levels"},
      {"far deeper", "save_offline_draft", 100000, false, "JSON nested deeper than 512 levels"},
      {"refused command", "nope", 513, false, "Command nope not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from {} as level 1; each of the depth-1 iterations wraps it once more, so depth 512
    // gives 512 nested objects, exactly at the bound, while 513 is one over.
    Json args = Json::object();
    for (int level = 1; level < c.depth; ++level) {
      Json outer = Json::object();
      outer["a"] = std::move(args);
      args = std::move(outer);
    }
    handler_commands.clear();
    const Reply reply =
        backend->call("main", c.command, std::move(args), std::string(test::kServicePage));
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(error_text(reply), c.text);
    // The handler is reached only when the call succeeds; a refused command is refused before its
    // depth is judged.
    EXPECT_EQ(!handler_commands.empty(), c.ok);
  }
}

// Arguments as the transport hands them on, unread: a refused command is
// refused with the access text whatever its text holds; a plug-in command's
// text is read before the plug-in sees the call; a program command's goes on
// to its handler unread (its task reads it).
TEST_F(RoutingTest, ArgumentTextIsReadOnlyAfterTheAccessCheck) {
  struct Case {
    const char* name;
    std::string command;
    std::string text;
    std::string answer;
    bool reaches_handler;
  };
  // 600 nested arrays, beyond the 512-level bound.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // Trace: refused commands get the access text whatever their text holds; plug-in commands are
  // parsed first, so bad or too-deep text fails, while a lone surrogate escape still parses;
  // program commands reach the handler with their text unread and answer "saved".
  const Case cases[] = {
      {"refused, not JSON", "nope", R"({"a":)", "Command nope not allowed by ACL", false},
      {"refused, lone surrogate", "nope", R"({"s":"\ud83d"})", "Command nope not allowed by ACL",
       false},
      {"refused, nested too deep", "nope", deep, "Command nope not allowed by ACL", false},
      {"plug-in, not JSON", "plugin:deep-link|get_current", R"({"a":)",
       "the call's arguments are not JSON", false},
      {"plug-in, nested too deep", "plugin:deep-link|get_current", deep,
       "JSON nested deeper than 512 levels", false},
      {"plug-in, readable", "plugin:deep-link|get_current", R"({"s":"\ud83d"})", "get_current",
       false},
      {"program command, not JSON", "save_offline_draft", R"({"a":)", "saved", true},
      {"program command, nested too deep", "save_offline_draft", deep, "saved", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler_commands.clear();
    // Passes the argument text as given, without parsing it first.
    const Reply reply =
        backend->call_text("main", c.command, c.text, std::string(test::kServicePage));
    EXPECT_EQ(error_text(reply), c.answer);
    EXPECT_EQ(!handler_commands.empty(), c.reaches_handler);
  }
}

// The bound counts each array and object level, whether or not the value's
// members hold any: flat values are judged without walking them.
TEST(JsonValueDepth, EachLevelCountsUpToTheLimit) {
  struct Case {
    const char* text;
    int limit;
    bool too_deep;
  };
  // Scalars have no levels, so "3" passes limit 0; {} is one level, so it fails at limit 0 and
  // passes at 1; [1, 2, [3]] has two levels; {"z":{"b":[true]}} has three.
  const Case cases[] = {
      {"3", 0, false},
      {"{}", 0, true},
      {"{}", 1, false},
      {R"({"a": 1, "b": "x", "c": null})", 1, false},
      {R"([1, 2, [3]])", 1, true},
      {R"([1, 2, [3]])", 2, false},
      {R"({"a": 1, "z": {"b": [true]}})", 2, true},
      {R"({"a": 1, "z": {"b": [true]}})", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " limit " + std::to_string(c.limit));
    // True when the value's array and object levels exceed `limit`.
    EXPECT_EQ(json_value_too_deep(Json::parse(c.text), c.limit), c.too_deep);
  }
}

}  // namespace
}  // namespace kestrel
