// Runs the bridge script in a bare JavaScriptCore context with a stand-in for
// the framework's global API object and a hand-driven interval timer, so every
// member and the retry schedule can be checked without a web view.
#include "src/lib/bridge_script.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "framework/base/gobject_ptr.h"

namespace mirel {
namespace {

using kestrel::GObjectPtr;

// The page side: a window object, a recorder of invoke and listen calls, and
// an interval timer that advances only when the test ticks it.
constexpr std::string_view kPrelude = R"js(
var window = globalThis;
var calls = [];
var listens = [];
var timers = [];
function setInterval(fn, ms) { timers.push({ fn: fn, ms: ms, active: true }); return timers.length; }
function clearInterval(id) { timers[id - 1].active = false; }
function tick() { timers.forEach(function (t) { if (t.active) { t.fn(); } }); }
function activeTimers() { return timers.filter(function (t) { return t.active; }).length; }
function makeApi() {
  return {
    core: { invoke: function (cmd, args) {
      var promise = Promise.resolve(cmd);
      calls.push({ cmd: cmd, args: args, argc: arguments.length, promise: promise });
      return promise;
    } },
    event: { listen: function (name, handler) {
      var promise = Promise.resolve(listens.length);
      listens.push({ name: name, handler: handler, promise: promise });
      return promise;
    } }
  };
}
var globalsBefore = null;
function __toJson(v) { return v === undefined ? 'undefined' : JSON.stringify(v); }
)js";

// Owns a fresh JavaScriptCore context per test, with the prelude already run, so no test sees
// another's globals, timers or recorded calls.
class BridgeScript : public testing::Test {
 protected:
  // The prelude must run first so that setInterval, the recorders and makeApi exist when the
  // bridge script is evaluated.
  BridgeScript() : ctx_(jsc_context_new()) { run(kPrelude); }

  // Evaluates `code` and gives the JSON text of its value ("undefined" when
  // it has none); an uncaught exception fails the test.
  std::string run(std::string_view code) {
    // The size is passed explicitly because a string_view need not end in a NUL.
    GObjectPtr<JSCValue> value(jsc_context_evaluate(ctx_.get(), code.data(), code.size()));
    if (JSCException* e = jsc_context_get_exception(ctx_.get())) {
      ADD_FAILURE() << jsc_exception_get_message(e) << " in: " << code;
      // Cleared so that the next run does not report the same exception again.
      jsc_context_clear_exception(ctx_.get());
      return {};
    }
    GObjectPtr<JSCValue> global(jsc_context_get_global_object(ctx_.get()));
    GObjectPtr<JSCValue> json(jsc_value_object_invoke_method(
        global.get(), "__toJson", JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
    // The value goes through the prelude's __toJson so results compare as JSON text; if that call
    // gives no value, the result is empty.
    return json ? std::string(g_autofree_text(jsc_value_to_string(json.get()))) : std::string();
  }

  // The product name fills the title placeholder; the notify cases expect it as the default title.
  void install_script() { run(bridge_script("Mirelhub Desktop")); }

  // Copies the text from jsc_value_to_string and frees it with g_free; a null pointer gives an
  // empty string.
  static std::string g_autofree_text(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }

  GObjectPtr<JSCContext> ctx_;
};

// The API object exists before the script runs, so installation happens at once; globalsBefore is
// taken just before so the test can show that only one global was added.
class BridgeInstalled : public BridgeScript {
 protected:
  BridgeInstalled() {
    run("window.__KESTREL__ = makeApi(); globalsBefore = Object.getOwnPropertyNames(globalThis);");
    install_script();
  }
  // [command, args, argc]; argc shows whether an args object was passed at all. An undefined args
  // value prints as null inside the array.
  std::string last_call() {
    return run("var c = calls[calls.length - 1]; [c.cmd, c.args, c.argc]");
  }
};

TEST_F(BridgeInstalled, DefinesTheEightMembersInOrderAndNothingElse) {
  EXPECT_EQ(run("Object.keys(window.__MIREL_DESKTOP__)"),
            R"(["version","notify","saveOfflineDraft","listOfflineDrafts","deleteOfflineDraft",)"
            R"("getNetworkStatus","openExternal","onNavigate"])");
  EXPECT_EQ(run("__MIREL_DESKTOP__.version"), R"("1.0.7")");
  EXPECT_EQ(run("Object.getOwnPropertyNames(globalThis).filter(function (n) {"
                " return globalsBefore.indexOf(n) < 0; })"),
            R"(["__MIREL_DESKTOP__"])");
  // Installing at once leaves no retry timer running.
  EXPECT_EQ(run("activeTimers()"), "0");
}

// Each false value ("", 0, NaN, null, false) falls back to a default: the product name for the
// title, "" for the body, null for threadId. True values are kept even when they are not strings,
// and other keys such as "other" are dropped.
TEST_F(BridgeInstalled, NotifyReplacesFalseValues) {
  struct Case {
    std::string_view options, args;
  };
  for (const Case& c : {
           Case{"{}", R"({"title":"Mirelhub Desktop","body":"","threadId":null})"},
           {"{ title: '', body: 0, threadId: NaN }",
            R"({"title":"Mirelhub Desktop","body":"","threadId":null})"},
           {"{ title: null, body: false, threadId: '' }",
            R"({"title":"Mirelhub Desktop","body":"","threadId":null})"},
           {"{ title: 'T', body: 'B', threadId: 't-1', other: 1 }",
            R"({"title":"T","body":"B","threadId":"t-1"})"},
           {"{ title: 7, body: [1], threadId: 42 }", R"({"title":7,"body":[1],"threadId":42})"},
       }) {
    run("__MIREL_DESKTOP__.notify(" + std::string(c.options) + ")");
    EXPECT_EQ(last_call(), R"(["show_notification",)" + std::string(c.args) + ",2]") << c.options;
  }
}

// Without an options object, the call throws before any invoke is recorded.
TEST_F(BridgeInstalled, NotifyWithoutOptionsThrowsAndInvokesNothing) {
  EXPECT_EQ(run("var threw = false; try { __MIREL_DESKTOP__.notify(); } catch (e) { threw = true; }"
                " [threw, calls.length]"),
            "[true,0]");
}

TEST_F(BridgeInstalled, CommandMembersPassTheirValuesUnchanged) {
  // The draft is passed as the payload without copying; the identity check below shows that
  // args.payload is the same object.
  run("var draft = { id: 'd1', nested: { a: [1, 2] } }; __MIREL_DESKTOP__.saveOfflineDraft(draft)");
  EXPECT_EQ(last_call(),
            R"(["save_offline_draft",{"payload":{"id":"d1","nested":{"a":[1,2]}}},2])");
  EXPECT_EQ(run("calls[0].args.payload === draft"), "true");
  run("__MIREL_DESKTOP__.listOfflineDrafts('ignored')");
  // Members that take no input invoke with the command only (argc 1); extra arguments such as
  // 'ignored' are not forwarded.
  EXPECT_EQ(last_call(), R"(["list_offline_drafts",null,1])");
  run("__MIREL_DESKTOP__.deleteOfflineDraft(12)");
  // The id is passed through as given, so a number stays a number.
  EXPECT_EQ(last_call(), R"(["delete_offline_draft",{"id":12},2])");
  run("__MIREL_DESKTOP__.getNetworkStatus()");
  EXPECT_EQ(last_call(), R"(["get_network_status",null,1])");
  run("__MIREL_DESKTOP__.openExternal('https://example.org/')");
  EXPECT_EQ(last_call(), R"(["open_external_url",{"url":"https://example.org/"},2])");
}

// Each member returns invoke's own promise. The invoke function is read once at install, so
// replacing window.__KESTREL__.core.invoke afterwards changes nothing: the throwing replacement is
// never called and the recorder reaches 2 calls.
TEST_F(BridgeInstalled, MembersReturnTheInvokePromiseAndKeepTheFunctionsReadAtInstall) {
  EXPECT_EQ(
      run("var p = __MIREL_DESKTOP__.getNetworkStatus(); p === calls[calls.length - 1].promise"),
      "true");
  run("window.__KESTREL__.core.invoke = function () { throw new Error('read again'); };");
  EXPECT_EQ(run("__MIREL_DESKTOP__.getNetworkStatus(); calls.length"), "2");
}

TEST_F(BridgeInstalled, OnNavigateSubscribesAndHandsPayloadsOrAnEmptyObject) {
  // Each onNavigate call makes its own listen subscription on "mirel-desktop-navigate" and returns
  // listen's promise.
  run("var seen = []; var r = __MIREL_DESKTOP__.onNavigate(function (p) { seen.push(p); });"
      " __MIREL_DESKTOP__.onNavigate(function (p) { seen.push('second'); });");
  EXPECT_EQ(run("[listens.length, listens[0].name, r === listens[0].promise]"),
            R"([2,"mirel-desktop-navigate",true])");
  // The first handler gets the event's payload object itself; a null or missing payload becomes
  // {}. The second handler ignores its argument, so payload 0 only records "second".
  run("var payload = { threadId: 'abc' }; listens[0].handler({ payload: payload });"
      " listens[0].handler({ payload: null }); listens[0].handler({});"
      " listens[1].handler({ payload: 0 });");
  EXPECT_EQ(run("seen"), R"([{"threadId":"abc"},{},{},"second"])");
  EXPECT_EQ(run("seen[0] === payload"), "true");
}

// The API object is absent when the script runs, so installation can only come from the retry
// timer.
class BridgeRetry : public BridgeScript {
 protected:
  BridgeRetry() { install_script(); }
  std::string installed() { return run("typeof window.__MIREL_DESKTOP__"); }
};

TEST_F(BridgeRetry, InstallsOnTheFirstTickThatFindsTheApi) {
  EXPECT_EQ(installed(), R"("undefined")");
  // One 100 ms interval is registered when the script is evaluated.
  EXPECT_EQ(run("[timers.length, timers[0].ms]"), "[1,100]");
  run("tick(); tick();");  // 100 ms and 200 ms
  EXPECT_EQ(installed(), R"("undefined")");
  run("window.__KESTREL__ = makeApi(); tick();");  // present at 250 ms, installed at 300 ms
  EXPECT_EQ(installed(), R"("object")");
  EXPECT_EQ(run("activeTimers()"), "0");
  // Once installed, the timer is cleared, and a further tick does not replace the object.
  run("var first = window.__MIREL_DESKTOP__; tick();");
  EXPECT_EQ(run("first === window.__MIREL_DESKTOP__"), "true");
}

TEST_F(BridgeRetry, GivesUpAfterFiftyTicks) {
  // After 49 ticks the timer is still active; the 50th tick is the last try and clears it, so an
  // API object that appears later is never picked up.
  for (int i = 0; i < 49; ++i) run("tick()");
  EXPECT_EQ(run("activeTimers()"), "1");
  run("tick()");
  EXPECT_EQ(run("activeTimers()"), "0");
  run("window.__KESTREL__ = makeApi(); tick();");
  EXPECT_EQ(installed(), R"("undefined")");
}

}  // namespace
}  // namespace mirel
