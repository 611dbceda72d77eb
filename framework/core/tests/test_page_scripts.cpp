// The page scripts, run in a real JavaScript engine (JavaScriptCore) against a
// stand-in transport and a minimal stand-in DOM.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "framework/base/json.h"
#include "framework/page_scripts/global_api_scripts.h"
#include "framework/page_scripts/link_click_scripts.h"

namespace kestrel {
namespace {

// Records every invoke; answers from `replies` (command -> value).
constexpr std::string_view kFakeTransport = R"JS(
var window = globalThis;
var calls = [];
var callbacks = {};
var nextCallback = 1;
var replies = {};
window.__KESTREL_IPC__ = {
  invoke: function (cmd, args) {
    calls.push([cmd, args]);
    return Promise.resolve(Object.prototype.hasOwnProperty.call(replies, cmd) ? replies[cmd] : null);
  },
  callback: function (fn) { var id = nextCallback++; callbacks[id] = fn; return id; },
  uncallback: function (id) { delete callbacks[id]; }
};
)JS";

// Each test gets a new JavaScript context with the recording transport installed first, so every
// script sees window.__KESTREL_IPC__. The transport records each invoke as [cmd, args] in `calls`,
// resolves with replies[cmd] or null, and hands out callback ids counting from 1.
class PageScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = jsc_context_new();
    run(kFakeTransport);
  }
  // The frames test calls TearDown and SetUp itself to get a new context for each case.
  void TearDown() override { g_object_unref(context); }

  // Evaluates `code`; the JSON text of its value.
  std::string run(std::string_view code) {
    // g_autoptr releases the value when run() returns, on both the error path and the normal path.
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, code.data(), code.size());
    // The failure is reported once, and the exception is cleared so that a later evaluation in the
    // same context does not find it again; the empty string marks the failed run.
    if (JSCException* exception = jsc_context_get_exception(context)) {
      ADD_FAILURE() << jsc_exception_get_message(exception);
      jsc_context_clear_exception(context);
      return {};
    }
    // undefined has no JSON text, so the word itself is returned instead; scripts that end in a
    // var statement evaluate to this.
    if (jsc_value_is_undefined(value)) return "undefined";
    // Indent 0 gives compact JSON, which is why expectations are written with no spaces, and
    // string values come back quoted, as in "\"v\"".
    g_autofree char* json = jsc_value_to_json(value, 0);
    return json != nullptr ? json : "";
  }
  // Parses the recorded calls array as JSON, so expectations compare structure rather than spacing
  // or key order.
  Json calls() { return *parse_json(run("calls")); }

  JSCContext* context = nullptr;
};

TEST_F(PageScriptsTest, GlobalApiAndPluginMembers) {
  // global_api_scripts() is an ordered list; the later plug-in scripts build on the object that
  // the first one creates.
  for (auto script : global_api_scripts()) run(script);
  EXPECT_EQ(run(R"JS(
    var api = window.__KESTREL__;
    [typeof api.core.invoke, typeof api.event.listen, typeof api.event.emit,
     typeof api.event.emit_to, typeof api.deepLink.getCurrent, typeof api.deepLink.onOpenUrl,
     typeof api.notification.sendNotification, typeof api.notification.isPermissionGranted,
     typeof api.notification.requestPermission, typeof api.opener.openUrl,
     typeof api.opener.revealItemInDir, typeof api.process.exit, typeof api.process.relaunch,
     typeof api.shell.open, typeof api.store.load].every(function (t) { return t === 'function'; })
  )JS"),
            "true");
  // Running the scripts again changes nothing (frames may run them twice).
  run("var before = window.__KESTREL__;");
  // Running the scripts a second time must keep the same object, not just an equal one: the check
  // compares identity.
  for (auto script : global_api_scripts()) run(script);
  EXPECT_EQ(run("window.__KESTREL__ === before"), "true");
}

TEST_F(PageScriptsTest, InvokeAndEventsUseOnlyTheTransport) {
  for (auto script : global_api_scripts()) run(script);
  // The .then callbacks run as promise jobs; the checks that follow rely on them having run by the
  // next evaluation.
  run(R"JS(
    var api = window.__KESTREL__;
    var got = [];
    var settled = null;
    replies['plugin:event|listen'] = 41;
    replies['x'] = {answer: 1};
    api.core.invoke('x', {a: 1}).then(function (v) { settled = v; });
    api.event.listen('mirel-desktop-navigate', function (e) { got.push(e.payload); })
      .then(function (unlisten) { window.unlisten = unlisten; });
    api.event.emit('mirel-desktop-navigate', {threadId: 'abc'});
    api.event.emit_to('main', 'e');
  )JS");
  EXPECT_EQ(run("settled"), R"({"answer":1})");
  // listen sends target {kind: "Any"} and handler 1, the first id the transport hands out; emit_to
  // without a payload sends payload null.
  EXPECT_EQ(calls(), Json::parse(R"([
    ["x", {"a": 1}],
    ["plugin:event|listen", {"event": "mirel-desktop-navigate", "target": {"kind": "Any"}, "handler": 1}],
    ["plugin:event|emit", {"event": "mirel-desktop-navigate", "payload": {"threadId": "abc"}}],
    ["plugin:event|emit_to", {"target": {"kind": "Window", "label": "main"}, "event": "e", "payload": null}]
  ])"));
  // Native delivery calls the registered callback with the event object.
  run("callbacks[1]({event: 'mirel-desktop-navigate', id: 41, payload: {threadId: 'q'}});");
  // The listener is given the event object and keeps only its payload.
  EXPECT_EQ(run("got"), R"([{"threadId":"q"}])");
  // The unlisten function came from listen's promise: it sends the id that listen's reply gave
  // (41) and frees callback 1, which the last check confirms.
  run("calls = []; window.unlisten();");
  EXPECT_EQ(
      calls(),
      Json::parse(
          R"([["plugin:event|unlisten", {"event": "mirel-desktop-navigate", "eventId": 41}]])"));
  EXPECT_EQ(run("typeof callbacks[1]"), "\"undefined\"");
}

TEST_F(PageScriptsTest, PluginScriptsSendTheirCommands) {
  for (auto script : global_api_scripts()) run(script);
  run(R"JS(
    var api = window.__KESTREL__;
    replies['plugin:store|load'] = 7;
    replies['plugin:store|get'] = ['v', true];
    var value = null;
    api.deepLink.getCurrent();
    api.notification.sendNotification('Hello');
    api.opener.openUrl('https://a.example/');
    api.process.exit(2);
    api.process.relaunch();
    api.shell.open('mailto:a@b.c');
    api.store.load('offline-drafts.json').then(function (store) {
      return store.get('drafts');
    }).then(function (v) { value = v; });
  )JS");
  // The scripts reshape arguments: the notification title is wrapped in options, relaunch sends
  // process|restart, and the store's rid 7 is the value that store|load's reply gave.
  EXPECT_EQ(calls(), Json::parse(R"([
    ["plugin:deep-link|get_current", {}],
    ["plugin:notification|notify", {"options": {"title": "Hello"}}],
    ["plugin:opener|open_url", {"url": "https://a.example/"}],
    ["plugin:process|exit", {"code": 2}],
    ["plugin:process|restart", {}],
    ["plugin:shell|open", {"path": "mailto:a@b.c"}],
    ["plugin:store|load", {"path": "offline-drafts.json"}],
    ["plugin:store|get", {"rid": 7, "key": "drafts"}]
  ])"));
  // store.get yields the first element of the ['v', true] reply.
  EXPECT_EQ(run("value"), "\"v\"");
}

TEST_F(PageScriptsTest, PluginScriptsWaitForTheGlobalObject) {
  // Without the API bundle the plug-in scripts add nothing and do not fail.
  for (auto script : global_api_scripts().subspan(1)) run(script);
  EXPECT_EQ(run("typeof window.__KESTREL__"), "\"undefined\"");
}

// A click event as the scripts read it.
constexpr std::string_view kFakeDom = R"JS(
var listeners = {window: [], body: []};
window.addEventListener = function (type, fn) { if (type === 'click') listeners.window.push(fn); };
window.top = window;
var document = {body: {addEventListener: function (type, fn) { listeners.body.push(fn); }},
                addEventListener: function () {}};
window.document = document;
// Enough of URL for the opener script: the scheme decides.
window.URL = function (href) {
  var m = /^([a-zA-Z][a-zA-Z0-9+.-]*:)/.exec(href);
  if (!m) throw new TypeError('Invalid URL');
  this.protocol = m[1].toLowerCase();
  this.href = href;
};
function link(href, target) {
  return {tagName: 'A', href: href, target: target, parentElement: null,
          matches: function (s) { return s === 'a'; }};
}
function click(a, mods) {
  mods = mods || {};
  var e = {target: a, button: mods.button || 0, metaKey: !!mods.meta, altKey: !!mods.alt,
           ctrlKey: !!mods.ctrl, shiftKey: !!mods.shift, defaultPrevented: false,
           composedPath: function () { return [a, document.body, window]; },
           preventDefault: function () { this.defaultPrevented = true; }};
  listeners.body.forEach(function (fn) { fn(e); });
  listeners.window.forEach(function (fn) { fn(e); });
  return e.defaultPrevented;
}
)JS";

TEST_F(PageScriptsTest, LinkClicksGoToShellFirstThenOpener) {
  run(kFakeDom);
  // The shell handler is installed before the opener handler; the page's click dispatch calls body
  // listeners before window listeners.
  run(shell_link_click_script());
  run(opener_link_click_script());
  struct Case {
    const char* js;
    bool cancelled;
    // `cancelled` is what click() returns, namely whether preventDefault was called.
    const char* sent;  // JSON of the calls, "[]" for none
  } cases[] = {
      {"click(link('https://a.example/', '_blank'))", true,
       R"([["plugin:shell|open",{"path":"https://a.example/"}]])"},
      {"click(link('mailto:x@y.z', '_blank'))", true,
       R"([["plugin:shell|open",{"path":"mailto:x@y.z"}]])"},
      {"click(link('https://a.example/', ''))", false, "[]"},
      {"click(link('https://a.example/', ''), {ctrl: true})", true,
       R"([["plugin:opener|open_url",{"url":"https://a.example/"}]])"},
      {"click(link('tel:123', ''), {shift: true})", true,
       R"([["plugin:opener|open_url",{"url":"tel:123"}]])"},
      {"click(link('https://a.example/', ''), {ctrl: true, alt: true})", false, "[]"},
      {"click(link('https://a.example/', ''), {ctrl: true, button: 1})", false, "[]"},
      {"click(link('ftp://a.example/', '_blank'))", false, "[]"},
      {"click(link('', '_blank'), {ctrl: true})", false, "[]"},
  };
  // Trace: a _blank link with an https or mailto scheme goes to shell|open; a plain click is left
  // alone; ctrl or shift sends opener|open_url; ctrl+alt, the middle button, ftp, or an empty href
  // (which the page's URL constructor throws on) send nothing and keep the default.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.js);
    // Listeners stay installed across cases; only the record of calls is reset, so each case
    // compares just its own click.
    run("calls = [];");
    // click() returns whether any listener prevented the default action.
    EXPECT_EQ(run(c.js), c.cancelled ? "true" : "false");
    EXPECT_EQ(calls(), Json::parse(c.sent));
  }
}

// Where a refused call would leave the link dead, the click goes on to the
// view untouched.
TEST_F(PageScriptsTest, LinkClicksInFramesAndOpaqueDocumentsAreLeftToTheView) {
  struct Case {
    const char* where;
    const char* js;
  } cases[] = {
      {"a frame", "window.top = {};"},
      {"a document with an opaque origin", "window.origin = 'null';"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // A new engine for each case: the frame or origin state must be set before the click scripts
    // load, and their listeners from the previous case must not remain.
    TearDown();  // a fresh engine for each case
    SetUp();
    run(kFakeDom);
    run(c.js);
    run(shell_link_click_script());
    run(opener_link_click_script());
    // A click that would otherwise be taken in the main document is neither cancelled nor sent
    // anywhere here.
    EXPECT_EQ(run("click(link('https://a.example/', '_blank'))"), "false");
    EXPECT_EQ(run("click(link('https://a.example/', ''), {ctrl: true})"), "false");
    EXPECT_EQ(calls(), Json::parse("[]"));
  }
}

}  // namespace
}  // namespace kestrel
