// The GTK backend for real: windows with WebKit web views on a private
// display and bus, pages from two loopback origins, the web process
// extension with the tests' navigation policy (stub_navigation_policy.cpp:
// "/refuse" paths, foreign hosts, mailto: and tel: are refused). The calls
// are judged by a small authority of the tests' own that only trusts the
// first origin, so what is under test is which frame the backend says made
// a call, not the core's router.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/call_arguments.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/tests/test_server.h"
#include "framework/gtk/tray_host_presence.h"
#include "framework/testing/fake_tray_watcher.h"
#include "framework/url/url.h"

namespace kestrel {
namespace {

using gtk::find_web_extension_dir;
using gtk::GtkWindowBackend;
using gtk::make_gtk_backend;
using testing::HttpResponse;
using testing::TestServer;

// Stand-ins for the global API, plug-in and main-frame scripts: each notes
// when it ran, the first also whether the transport was already there.
constexpr std::string_view kApiScript =
    "(window.__order = window.__order || []).push('api:' + typeof window.__KESTREL_IPC__);";
// This script relies on kApiScript having created window.__order. It pushes second because it is
// the second entry of global_api_scripts.
constexpr std::string_view kApiScript2 = "window.__order.push('api2');";
const std::string kPluginScript = "window.__order.push('plugin');";
const std::string kMainScript = "window.__order.push('main');";

void spin_until(const std::function<bool()>& done) {
  // The timeout uses monotonic time, so a changed wall clock cannot stretch it. Each iteration
  // blocks until the default context has something to dispatch.
  gint64 give_up = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, TRUE);
  // A failing ASSERT only leaves this helper, so callers carry on after a timeout; that is why
  // wait_report falls back to an empty Report.
  ASSERT_TRUE(done());
}

std::string page(const std::string& body) {
  // The head script defines report(kind, data), which invokes "report" with kind merged into data.
  // It also defines attempt(), which turns any invoke into {ok, value} and never rejects. Both
  // read __KESTREL_IPC__ only when called.
  return "<!doctype html><html><head><meta charset=utf-8><script>"
         "window.report = (kind, data) => __KESTREL_IPC__.invoke('report', "
         "Object.assign({kind}, data || {}));"
         "window.attempt = async (cmd, args) => { try { return {ok: true, value: await "
         "__KESTREL_IPC__.invoke(cmd, args)}; } catch (e) { return {ok: false, value: e}; } };"
         "</script></head><body>" +
         body + "</body></html>";
}

// Beside the call's JSON body, a Report keeps what the backend said about the calling frame. The
// tests check the frame data, not the body, to learn who made a call.
struct Report {
  std::string kind;
  Json data;
  std::string frame_url;
  uint64_t frame_id = 0;
  bool main_frame = false;
  bool opaque_origin = false;
};

// Shared by all tests: one backend (GTK can be initialised once), two origins.
class BackendTest : public ::testing::Test {
 protected:
  // Both servers and the watcher are reached through static raw pointers for the whole suite.
  // serve_main reads other_->origin() at request time, so both must exist before any window opens.
  static void SetUpTestSuite() {
    other_ = new TestServer(
        [](const std::string&, const std::string& target) { return serve_other(target); });
    main_ = new TestServer(
        [](const std::string&, const std::string& target) { return serve_main(target); });
    backend_ = make_gtk_backend(
        {find_web_extension_dir("kestrel_test_web_extension", KESTREL_WEB_EXTENSION_BUILD_DIR)});
    BackendConfig config;
    config.app_identifier = "org.kestrel.BackendTest";
    config.product_name = "Kestrel Test";
    // Two global scripts, so the order test can see that they run in list order.
    config.global_api_scripts = {kApiScript, kApiScript2};
    config.plugin_page_scripts = {kPluginScript};
    // Only /index.html is served; any other path gives nullopt. The local-content test loads the
    // content URL itself and expects this page's "local" report.
    config.local_asset = [](std::string_view path) -> std::optional<std::vector<uint8_t>> {
      if (path != "/index.html") return std::nullopt;
      std::string html = page("<script>report('local')</script>");
      return std::vector<uint8_t>(html.begin(), html.end());
    };
    // A desktop with a tray, where hiding a window hides it.
    tray_watcher_ = new testing::FakeTrayWatcher(/*host=*/true);
    auto ready = backend_->init(config);
    ASSERT_TRUE(ready.ok()) << ready.error();
    // The backend asked the watcher first, on the same bus connection: once
    // this second reader knows of the host, the backend does too.
    gtk::TrayHostPresence presence;
    // The tests go on only once the tray host is known, so hiding a window behaves as it does on a
    // desktop with a tray.
    testing::spin_until([&] { return presence.host_registered(); });
  }

  static HttpResponse serve_main(const std::string& target) {
    std::string other = other_->origin();
    // The same page also frames the other origin's /order, so one load shows the scripts in both a
    // main frame and a subframe.
    if (target == "/order") {
      return {200, "text/html", "",
              page("<script>window.__order.push('page'); report('order', {order: window.__order, "
                   "ua: navigator.userAgent});</script><iframe src='" +
                   other + "/order'></iframe>")};
    }
    // The Uint8Array call sends a binary body, which on_invoke answers with its byte count: [1, 2,
    // 3] gives 3.
    if (target == "/calls") {
      return {200, "text/html", "",
              page("<script>(async () => report('calls', {granted: await attempt('echo', {x: 1}), "
                   "unknown: await attempt('nope'), bytes: await attempt('echo', new "
                   "Uint8Array([1, 2, 3]))}))();</script><iframe src='" +
                   other + "/calls'></iframe>")};
    }
    // Each string is n copies of 'a' plus é, which is two bytes in UTF-8, so a cut or re-encoded
    // answer fails the comparison. The third size is answered from a worker thread.
    if (target == "/large") {
      return {200, "text/html", "",
              page("<script>(async () => { const same = {}; for (const [name, command, n] of "
                   "[['small', 'echo', 200000], ['large', 'echo', 300000], ['from a worker', "
                   "'echo_from_worker', 3000000]]) { const s = 'a'.repeat(n) + '\\u00e9'; "
                   "const got = await attempt(command, {s}); same[name] = got.ok && got.value.s "
                   "=== s; } report('large', same); })();</script>")};
    }
    // Even i go to "echo" and odd i to "echo_from_worker". Each reply is checked against its own
    // i, so a reply delivered to the wrong promise counts as wrong.
    if (target == "/many") {
      return {200, "text/html", "",
              page("<script>(async () => { let settled = 0, wrong = 0; const calls = []; "
                   "for (let i = 0; i < 1000; i++) calls.push(__KESTREL_IPC__.invoke(i % 2 ? "
                   "'echo_from_worker' : 'echo', {i}).then(v => { settled++; if (v.i !== i) "
                   "wrong++; }, () => { settled++; wrong++; })); await Promise.all(calls); "
                   "report('many', {settled, wrong}); })();</script>")};
    }
    // The two callback ids reach native code in the "listen" body. "emit" resolves on a worker
    // thread.
    if (target == "/events") {
      return {200, "text/html", "",
              page("<script>const ipc = __KESTREL_IPC__;"
                   "const first = ipc.callback(p => report('event', {payload: p}));"
                   "const sentinel = ipc.callback(p => report('sentinel', {payload: p}));"
                   "window.unlistenFirst = () => { ipc.uncallback(first); report('unlistened'); };"
                   "ipc.invoke('listen', {first, sentinel});"
                   "ipc.invoke('emit', {name: 'hello'});</script>")};
    }
    // Every main-frame target here either contains "/refuse" or uses another scheme or host. The
    // frames, including srcdoc and about:blank, must never reach the navigation handler.
    if (target == "/nav") {
      return {
          200, "text/html", "",
          page("<a id=link href='/refuse-link'>l</a><a id=mail href='mailto:a@example.com'>m</a>"
               "<a id=tel href='tel:+15550100'>t</a><a id=far href='http://198.51.100.7/far'>f</a>"
               "<form id=get action='/refuse-form'><input name=q value=1></form>"
               "<form id=post method=post action='/refuse-post'><input name=q value=1></form>"
               "<iframe src='" +
               other +
               "/refuse-frame'></iframe>"
               "<iframe src='http://198.51.100.7/plain-frame'></iframe>"
               "<iframe srcdoc='<p>inline</p>'></iframe><iframe src='about:blank'></iframe>"
               "<script>report('nav-page')</script>")};
    }
    // The fifth field is the page's CSP: only /framed-csp gets a sandbox one, which gives the
    // document an opaque origin at a trusted URL.
    if (target.starts_with("/framed")) {
      return {200, "text/html", "",
              page("<script>report('framed', {name: location.search})</script>"),
              target.starts_with("/framed-csp") ? "sandbox allow-scripts" : ""};
    }
    // The query strings are the keys of expected_opaque. The srcdoc frame has no page() head, so
    // it calls invoke directly.
    if (target == "/sandboxes") {
      return {200, "text/html", "",
              page("<iframe src='/framed?plain'></iframe>"
                   "<iframe sandbox='allow-scripts' src='/framed?sandboxed'></iframe>"
                   "<iframe sandbox='allow-scripts allow-same-origin' "
                   "src='/framed?same-origin'></iframe>"
                   "<iframe src='/framed-csp?csp-sandboxed'></iframe>"
                   "<iframe srcdoc=\"<script>__KESTREL_IPC__.invoke('report', "
                   "{kind: 'framed', name: '?srcdoc'})</script>\"></iframe>")};
    }
    // The third field is the Location header; "/redirect-to-refuse" has no "/refuse" in it, so the
    // handler lets the redirect through and then refuses its target.
    if (target == "/redirect-to-refuse") return {302, "text/html", "/refuse-target", ""};
    if (target == "/local-names") {
      // Every way into a local content host name, while the other server
      // answers it: a frame, a redirected frame, an image and a fetch.
      std::string html = page(
          "<iframe src='LOCAL/local-frame'></iframe><iframe src='/redirect-to-local'></iframe>"
          "<img src='LOCAL/local-image'><script>window.addEventListener('load', async () => {"
          " let fetched; try { await fetch('LOCAL/local-fetch'); fetched = true; }"
          " catch (e) { fetched = false; } report('local-names', {fetched}); });</script>");
      // The host name is a local-content one, but the port belongs to the other server. Any load
      // that left the web process would show up in other_seen_ as a /local path.
      const std::string local = "http://kestrel.localhost:" + std::to_string(other_->port());
      // Each "LOCAL" (5 characters) is replaced until none is left; the lowercase replacement
      // holds no "LOCAL", so the loop ends.
      for (size_t at; (at = html.find("LOCAL")) != std::string::npos;) html.replace(at, 5, local);
      return {200, "text/html", "", html};
    }
    if (target == "/redirect-to-local") {
      return {302, "text/html",
              "http://kestrel.localhost:" + std::to_string(other_->port()) + "/local-redirect", ""};
    }
    return {200, "text/html", "",
            page("<script>report('plain', {path: location.pathname})</script>")};
  }

  static HttpResponse serve_other(const std::string& target) {
    {
      std::lock_guard lock(other_seen_mutex_);
      // Every target is kept whatever host name it was asked under; the test reading this takes
      // the same mutex.
      other_seen_.push_back(target);
    }
    if (target == "/order") {
      return {200, "text/html", "",
              page("<script>window.__order.push('page'); report('order', {order: "
                   "window.__order});</script>")};
    }
    // The payload names the trusted URL, but on_invoke judges only request.frame_url.
    if (target == "/calls") {
      // Claims to be the trusted page in its payload; that must not matter.
      return {200, "text/html", "",
              page("<script>(async () => report('frame-calls', {refused: await attempt('echo', "
                   "{frame_url: '" +
                   main_->origin() + "/calls'})}))();</script>")};
    }
    // The child frame gets the fallback page, which reports "frame-loaded".
    if (target == "/stale") return {200, "text/html", "", page("<iframe src='/child'></iframe>")};
    return {200, "text/html", "",
            page("<script>report('frame-loaded', {path: location.pathname})</script>")};
  }

  void TearDown() override {
    // The window is dropped first, before the records its calls fed. Clearing held_ drops the
    // replies that were never answered. The loop test at the end of the file calls this by hand
    // between cases.
    window_.reset();
    reports_.clear();
    held_.clear();
  }

  // The tests' authority: "report" from anyone, the rest only from the
  // first origin.
  void on_invoke(InvokeRequest request, ReplyChannel reply) {
    auto parsed = url::parse(request.frame_url);
    // Trust comes from the origin of the frame URL the backend reported, never from anything in
    // the body.
    bool trusted = parsed && parsed->origin() == main_->origin();
    // The arguments are read before the command is looked at, so a body that cannot be read is
    // rejected even for "report".
    if (auto read = read_call_arguments(request.body); !read) return reply.reject(read.error());
    // body is null when the page sent bytes rather than JSON.
    const Json* body = std::get_if<Json>(&request.body);
    // "report" is taken from any frame, including untrusted and opaque ones; its body must hold a
    // string kind.
    if (request.command == "report") {
      reports_.push_back({(*body)["kind"].get<std::string>(), *body, request.frame_url,
                          request.frame_id, request.main_frame, request.opaque_origin});
      reply.resolve(nullptr);
    } else if (!trusted) {
      reply.reject("Command " + request.command + " not allowed by ACL");
    } else if (request.command == "echo") {
      if (body) {
        reply.resolve(*body);
      } else {
        reply.resolve(std::get<std::vector<uint8_t>>(request.body).size());
      }
    } else if (request.command == "echo_from_worker") {
      // The channel is copied into a detached thread, so the reply is resolved off the loop
      // thread.
      std::thread([reply, value = *body] { reply.resolve(value); }).detach();
    } else if (request.command == "hold") {
      // The channel is kept without an answer; the departed-document test answers it only after
      // the caller has left.
      held_.push_back(std::move(reply));
    } else if (request.command == "listen") {
      // The log entry carries the frame id, so the ordering test can match it against "replaced:"
      // entries of the same frame.
      frame_log_.push_back("listen:" + std::to_string(request.frame_id));
      listened_frame_ = request.frame_id;
      listen_ids_ = *body;
      reply.resolve(nullptr);
    } else if (request.command == "emit") {
      std::thread([this, reply] {
        // The flag is an atomic because this worker writes it while the loop thread polls it.
        emitted_off_loop_ = !backend_->on_loop_thread();
        reply.resolve(nullptr);
      }).detach();
    } else {
      reply.reject("Command " + request.command + " not found");
    }
  }

  // Opening replaces window_, which drops any earlier window of the test.
  GtkWindowBackend& open(WindowSpec spec) {
    WindowHooks hooks;
    hooks.on_invoke = [this](InvokeRequest request, ReplyChannel reply) {
      on_invoke(std::move(request), std::move(reply));
    };
    hooks.on_document_replaced = [this](uint64_t frame_id) {
      frame_log_.push_back("replaced:" + std::to_string(frame_id));
    };
    hooks.on_event = [this](const WindowEvent& event) {
      events_.push_back(event.kind);
      // A close that is prevented hides the window instead, as a program with a tray icon would.
      if (event.kind == WindowEvent::Kind::close_requested && prevent_close_) {
        event.prevent_close();
        (void)window_->hide();
      }
    };
    auto window = backend_->create_window(spec, std::move(hooks));
    EXPECT_TRUE(window.ok());
    // The cast gives the tests the GTK-side members such as web_view() and window().
    window_ = std::static_pointer_cast<GtkWindowBackend>(*window);
    return *window_;
  }

  WindowSpec spec(const std::string& path) {
    WindowSpec s;
    s.label = "main";
    // "kestrel:" URLs pass through unchanged; any other path is put under the trusted origin.
    s.url = path.starts_with("kestrel:") ? path : main_->origin() + path;
    s.title = "Backend test";
    s.width = 640;
    s.height = 480;
    return s;
  }

  const Report& wait_report(const std::string& kind, bool main_frame = true) {
    const Report* found = nullptr;
    spin_until([&] {
      for (const auto& r : reports_) {
        // The loop does not stop at the first match, so the latest matching report wins.
        if (r.kind == kind && r.main_frame == main_frame) found = &r;
      }
      return found != nullptr;
    });
    static const Report none;
    return found ? *found : none;
  }

  void run_script(const std::string& script) {
    // The result is not awaited: answers come back only as reports.
    webkit_web_view_evaluate_javascript(window_->web_view(), script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // Static because GTK can be initialised once, so every test shares one backend and both servers.
  static inline std::shared_ptr<Backend> backend_;
  static inline TestServer* main_ = nullptr;
  static inline TestServer* other_ = nullptr;
  static inline testing::FakeTrayWatcher* tray_watcher_ = nullptr;
  static inline std::mutex other_seen_mutex_;
  static inline std::vector<std::string> other_seen_;  // request targets, any host name
  std::vector<std::string> frame_log_;                 // new documents and listen calls, in order
  std::shared_ptr<GtkWindowBackend> window_;
  std::vector<Report> reports_;
  std::vector<ReplyChannel> held_;  // calls of "hold", not answered yet
  std::vector<WindowEvent::Kind> events_;
  bool prevent_close_ = false;
  uint64_t listened_frame_ = 0;
  Json listen_ids_;
  // An atomic because the "emit" worker writes it while the loop thread reads it.
  std::atomic<bool> emitted_off_loop_ = false;
};

// The suite's first window: it takes over the view the backend started with a
// blank page, so its scripts and user agent are given after that view's
// creation; later windows make views of their own.
TEST_F(BackendTest, ScriptsRunInOrderWithTheUserAgentAndMainFrameScriptOnlyInTheMainFrame) {
  WindowSpec s = spec("/order");
  s.user_agent = "Mozilla/5.0 KestrelTest/1.0 (Kestrel; Linux)";
  s.main_frame_script = kMainScript;
  open(s);
  const Report& main = wait_report("order", true);
  // "api:object" shows the transport existed before the first global script ran. "main" comes
  // after "plugin" and before the page's own script.
  EXPECT_EQ(main.data["order"], Json({"api:object", "api2", "plugin", "main", "page"}));
  EXPECT_EQ(main.data["ua"], "Mozilla/5.0 KestrelTest/1.0 (Kestrel; Linux)");
  const Report& frame = wait_report("order", false);
  // The subframe runs the same scripts without the main-frame one.
  EXPECT_EQ(frame.data["order"], Json({"api:object", "api2", "plugin", "page"}));
  EXPECT_EQ(frame.frame_url, other_->origin() + "/order");
}

TEST_F(BackendTest, LocalContentIsServedUnderTheContentUrl) {
  EXPECT_EQ(backend_->content_url(), "kestrel://localhost/");
  EXPECT_EQ(backend_->custom_schemes(), std::vector<std::string>{"kestrel"});
  open(spec(backend_->content_url()));
  const Report& local = wait_report("local");
  EXPECT_EQ(local.frame_url, "kestrel://localhost/");
  // The custom-scheme page counts as having the origin of its URL, so it is not opaque.
  EXPECT_FALSE(local.opaque_origin);
}

// A document's own security origin, not its URL, says whether it speaks for
// the URL's origin: a sandboxed one (by its frame or by the page's CSP) has
// an opaque origin at the URL of a trusted page.
TEST_F(BackendTest, EachCallTellsWhetherItsDocumentHasTheOriginOfItsUrl) {
  open(spec("/sandboxes"));
  const std::map<std::string, bool> expected_opaque = {{"?plain", false},
                                                       {"?sandboxed", true},
                                                       {"?same-origin", false},
                                                       {"?csp-sandboxed", true},
                                                       {"?srcdoc", true}};
  std::map<std::string, bool> opaque;
  // The names come from the page payloads, and each later report overwrites an earlier one; the
  // wait ends when all five names are present.
  spin_until([&] {
    for (const auto& r : reports_) {
      if (r.kind == "framed") opaque[r.data["name"].get<std::string>()] = r.opaque_origin;
    }
    return opaque.size() == expected_opaque.size();
  });
  EXPECT_EQ(opaque, expected_opaque);

  // The same CSP sandbox on a top-level page also gives an opaque origin at a trusted URL.
  open(spec("/framed-csp?top"));
  const Report& top = wait_report("framed", true);
  EXPECT_EQ(top.frame_url, main_->origin() + "/framed-csp?top");
  EXPECT_TRUE(top.opaque_origin);
}

TEST_F(BackendTest, CallsAreJudgedByTheFrameThatMadeThem) {
  open(spec("/calls"));
  const Report& main = wait_report("calls");
  EXPECT_EQ(main.frame_url, main_->origin() + "/calls");
  EXPECT_EQ(main.data["granted"], (Json{{"ok", true}, {"value", {{"x", 1}}}}));
  EXPECT_EQ(main.data["unknown"], (Json{{"ok", false}, {"value", "Command nope not found"}}));
  // The binary echo answers with the byte count, 3.
  EXPECT_EQ(main.data["bytes"], (Json{{"ok", true}, {"value", 3}}));
  const Report& frame = wait_report("frame-calls", false);
  // The frame reports its own URL, not the URL it claimed in its payload.
  EXPECT_EQ(frame.frame_url, other_->origin() + "/calls");
  EXPECT_EQ(frame.data["refused"],
            (Json{{"ok", false}, {"value", "Command echo not allowed by ACL"}}));
}

TEST_F(BackendTest, ATransportKeptAfterItsFrameMovedToAnotherOriginIsRefused) {
  WindowSpec s = spec("/stale");
  // The top page is on the untrusted origin, so the kept transport belongs to a frame that was
  // never trusted.
  s.url = other_->origin() + "/stale";
  open(s);
  wait_report("frame-loaded", false);
  // The page keeps its child's transport, then sends the child to the
  // trusted origin: the kept function must not speak for the new document.
  run_script("window.kept = frames[0].__KESTREL_IPC__; frames[0].location = '" + main_->origin() +
             "/plain';");
  // The child now holds a trusted document, so a call on its behalf would be granted; the kept
  // function must not make one.
  EXPECT_EQ(wait_report("plain", false).frame_url, main_->origin() + "/plain");
  run_script(
      "window.kept.invoke('echo', {x: 1}).then(v => report('stale', {ok: true, v}), "
      "e => report('stale', {ok: false, e}))");
  const Report& stale = wait_report("stale");
  EXPECT_EQ(stale.data["ok"], false);
  EXPECT_EQ(stale.data["e"], "the calling document has left its frame");
}

// Calls leave the page in batches framed by control characters: a name that
// holds one would smuggle in a call of its own, with a URL of its choosing.
TEST_F(BackendTest, ACommandNameWithAControlCharacterIsRefusedWhole) {
  open(spec("/plain"));
  wait_report("plain");
  run_script(
      "const forged = '\\x1e9\\x1freport\\x1fhttp://198.51.100.7/\\x1f{\"kind\":\"forged\"}';"
      "Promise.allSettled([__KESTREL_IPC__.invoke('echo' + forged, {}),"
      "  __KESTREL_IPC__.invoke('echo\\x00', {}), __KESTREL_IPC__.invoke('echo', {n: 1})])"
      ".then(r => report('framed', {r: r.map(s => s.reason || s.value)}))");
  const Report& framed = wait_report("framed");
  const std::string forged_name =
      "echo\x1e"
      "9\x1freport\x1fhttp://198.51.100.7/\x1f{\"kind\":\"forged\"}";
  // The ACL wording appears even though /plain is trusted, so the backend refused these names
  // itself; on_invoke would have said "not found". The length 32 keeps the NUL: 12 for "Command
  // echo", 1 for the NUL, 19 for " not allowed by ACL".
  EXPECT_EQ(framed.data["r"],
            Json({"Command " + forged_name + " not allowed by ACL",
                  std::string("Command echo\0 not allowed by ACL", 32), Json{{"n", 1}}}));
  // No "forged" report shows that the smuggled fields never became a call of their own.
  for (const auto& r : reports_) EXPECT_NE(r.kind, "forged");
}

// Text crosses into native code as UTF-8, which ends where the UTF-16 stops
// being well-formed: a name holding a lone surrogate is refused whole, and the
// calls batched after it go on (one with such text in its arguments settles
// too: JSON text escapes it).
TEST_F(BackendTest, ANameThatIsNotWellFormedUtf16IsRefusedWholeAndTheBatchGoesOn) {
  open(spec("/plain"));
  wait_report("plain");
  run_script(
      "const names = ['echo\\ud800', 'echo\\udc00x', '\\udbff', 'echo\\ude00\\ud83d'];"
      "const first = __KESTREL_IPC__.invoke('echo', {n: 0});"
      "const bad = names.map(n => __KESTREL_IPC__.invoke(n, {}).then(() => 'settled',"
      "  e => e === 'Command ' + n + ' not allowed by ACL' ? 'refused' : 'other: ' + e));"
      "const after = [__KESTREL_IPC__.invoke('echo', {lone: '\\ud800'}).then(() => 'settled',"
      "  () => 'settled'),"
      "  __KESTREL_IPC__.invoke('echo\\ud83d\\ude00', {}).catch(e => e === "
      "    'Command echo\\ud83d\\ude00 not found'),"
      "  __KESTREL_IPC__.invoke('echo', {n: 2})];"
      "Promise.all([first, ...bad, ...after]).then(r => report('well-formed', {r}))");
  const Report& done = wait_report("well-formed");
  // A well-formed name with a surrogate pair is judged by its full text.
  EXPECT_EQ(done.data["r"], Json({Json{{"n", 0}}, "refused", "refused", "refused", "refused",
                                  "settled", true, Json{{"n", 2}}}));
}

// A call of a document that leaves before it is answered settles with an
// error, whether its frame went or got another document; its answer, when
// it comes, reaches nobody.
TEST_F(BackendTest, CallsOfADocumentThatLeftBeforeTheirAnswerFail) {
  struct Case {
    const char* leave;  // what the page does to the frame right after the call
    const char* error;
  };
  // Removing the frame and giving it a new document fail with different messages.
  const Case cases[] = {{"f.remove()", "the calling frame is gone"},
                        {"f.src = '/framed?next'", "the calling document has left its frame"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leave);
    open(spec("/plain"));
    wait_report("plain");
    // The call is made through the child's transport, and "hold" keeps it unanswered while the
    // page then sends the child away.
    run_script(std::string("const f = document.createElement('iframe'); f.onload = () => {"
                           " f.onload = null; const p = f.contentWindow.__KESTREL_IPC__.invoke("
                           "'hold', {}); ") +
               c.leave +
               "; p.then(v => report('left', {ok: true}), e => report('left', {ok: false, e}));"
               " }; f.src = '/framed?held'; document.body.appendChild(f);");
    const Report& left = wait_report("left");
    EXPECT_EQ(left.data["ok"], false);
    EXPECT_EQ(left.data["e"], c.error);
    // The held channel is answered only after the caller left; its answer must reach no one and
    // must not crash the backend.
    spin_until([&] { return !held_.empty(); });
    held_.front().resolve(nullptr);
    // The fixture's TearDown runs only after the whole test, so each case clears the window,
    // reports and held calls by hand.
    TearDown();
  }
}

TEST_F(BackendTest, AThousandCallsAtOnceAllSettleWithTheirOwnReplies) {
  open(spec("/many"));
  const Report& many = wait_report("many");
  // All 1000 promises settled and none got another call's reply.
  EXPECT_EQ(many.data["settled"], 1000);
  EXPECT_EQ(many.data["wrong"], 0);
}

// Answers of every size arrive whole, those too large for the message in a
// memory file of their own.
TEST_F(BackendTest, LargeAnswersArriveWhole) {
  open(spec("/large"));
  const Json& same = wait_report("large").data;
  // The name is streamed into the message, so a failing size is named in the output.
  for (const char* name : {"small", "large", "from a worker"}) EXPECT_EQ(same[name], true) << name;
}

TEST_F(BackendTest, EventsFlowBothWaysAndStopAfterUnlisten) {
  open(spec("/events"));
  // The wait covers both the "listen" call and the worker-side "emit", so the ids are known and
  // the off-loop flag is checked.
  spin_until([&] { return listened_frame_ != 0 && emitted_off_loop_; });
  uint64_t first = listen_ids_["first"], sentinel = listen_ids_["sentinel"];
  // Native code calls back into the frame that listened, by its id, with raw JSON text.
  window_->call_page_callback(listened_frame_, first, R"({"n":1})");
  EXPECT_EQ(wait_report("event").data["payload"], Json({{"n", 1}}));

  run_script("unlistenFirst()");
  wait_report("unlistened");
  window_->call_page_callback(listened_frame_, first, R"({"n":2})");
  // The sentinel is sent after the second "first" payload; once its report arrives, that payload
  // would already have shown up had it been delivered.
  window_->call_page_callback(listened_frame_, sentinel, R"({"n":3})");
  EXPECT_EQ(wait_report("sentinel").data["payload"], Json({{"n", 3}}));
  int events = 0;
  for (const auto& r : reports_) events += r.kind == "event";
  EXPECT_EQ(events, 1);
}

TEST_F(BackendTest, NavigationHandlerSeesMainFrameLoadsOnlyAndRefusedOnesKeepThePage) {
  std::vector<std::string> offered;
  WindowSpec s = spec("/nav");
  // The handler refuses any target containing "/refuse" and allows all others.
  s.on_navigation = [&](const url::Url& target) {
    offered.emplace_back(target.href());
    return target.href().find("/refuse") == std::string_view::npos;
  };
  open(s);
  const std::string origin = main_->origin();
  wait_report("nav-page");
  wait_report("frame-loaded", false);
  spin_until([&] { return !offered.empty(); });
  // The window's own first load is offered too.
  EXPECT_EQ(offered[0], origin + "/nav");

  struct Step {
    const char* script;
    std::string expected;
  };
  // The handler allows the mailto:, tel: and foreign-host targets, yet the page still stays, so
  // something other than the handler refuses them. A null script means the program loads the URL
  // itself.
  const Step steps[] = {
      {"document.getElementById('link').click()", origin + "/refuse-link"},
      {"location.href = '/refuse-location'", origin + "/refuse-location"},
      {"document.getElementById('get').submit()", origin + "/refuse-form?q=1"},
      {"document.getElementById('post').submit()", origin + "/refuse-post"},
      {"document.getElementById('mail').click()", "mailto:a@example.com"},
      {"document.getElementById('tel').click()", "tel:+15550100"},
      {"document.getElementById('far').click()", "http://198.51.100.7/far"},
      {"location.href = '/redirect-to-refuse'", origin + "/refuse-target"},
      {nullptr, origin + "/refuse-own-load"},
  };
  for (const Step& step : steps) {
    if (step.script) {
      run_script(step.script);
    } else {
      ASSERT_TRUE(window_->load_url(step.expected).ok());
    }
    spin_until([&] { return !offered.empty() && offered.back() == step.expected; });
    // If the expected target never came, everything offered is listed and the test stops, since
    // later steps compare offered.back().
    if (offered.empty() || offered.back() != step.expected) {
      for (const auto& url : offered) ADD_FAILURE() << "offered " << url;
      return;
    }
    // Reports are cleared so the "where" answer is a fresh one; a reply from /nav shows the
    // refused load kept the document.
    reports_.clear();
    run_script("report('where', {href: location.href})");
    EXPECT_EQ(wait_report("where").data["href"], origin + "/nav") << step.expected;
  }
  // The redirect itself was offered and went ahead; no frame load ever was.
  EXPECT_NE(std::find(offered.begin(), offered.end(), origin + "/redirect-to-refuse"),
            offered.end());
  // The frame URLs all contain "frame", so none of them was offered; neither were about: loads.
  for (const auto& url : offered) {
    EXPECT_EQ(url.find("frame"), std::string::npos) << url;
    EXPECT_FALSE(url.starts_with("about:")) << url;
  }
}

// Every item left either works here or is WebKit's own; the new-window item
// of a link that can be handed out is the window's own (a custom action).
TEST_F(BackendTest, ContextMenusOfferOnlyItemsThatWorkHere) {
  GtkWindowBackend& window = open(spec("/plain"));
  wait_report("plain");
  using Items = std::vector<WebKitContextMenuAction>;
  constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
  constexpr auto kOwn = WEBKIT_CONTEXT_MENU_ACTION_CUSTOM;
  struct Case {
    const char* what;
    const char* link;  // the link under the pointer, if any
    Items offered;
    Items left;
  };
  // Some rules can be read from these cases. Open-in-new-window items for links, images, frames,
  // video and audio are removed. A single custom item goes first for links that are neither
  // "javascript:" ones nor absent. Leading, trailing and doubled separators are dropped.
  const Case cases[] = {
      {"a web link",
       "http://198.51.100.7/far",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK},
       {kOwn, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}},
      {"a script link",
       "javascript:void 0",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}},
      {"an image in a link",
       "mailto:ana@example.org",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD},
       {kOwn, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD}},
      {"an image",
       nullptr,
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD}},
      {"a frame",
       nullptr,
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW},
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD}},
      {"a video",
       nullptr,
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY}},
      {"misspelt text",
       nullptr,
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto menu = adopt(webkit_context_menu_new());
    for (auto action : c.offered) {
      webkit_context_menu_append(menu.get(),
                                 action == kSeparator
                                     ? webkit_context_menu_item_new_separator()
                                     : webkit_context_menu_item_new_from_stock_action(action));
    }
    // A hit-test result is built from its properties, so no pointer or real page content is
    // needed; link-uri stays null where no link is under the pointer.
    auto hit = adopt(static_cast<WebKitHitTestResult*>(g_object_new(
        WEBKIT_TYPE_HIT_TEST_RESULT, "context",
        c.link ? WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK : WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT,
        "link-uri", c.link, nullptr)));
    gboolean handled = FALSE;
    // Emitting the signal directly runs the window's handler on the hand-built menu.
    g_signal_emit_by_name(window.web_view(), "context-menu", menu.get(), hit.get(), &handled);
    EXPECT_FALSE(handled);  // the menu still shows
    Items left;
    // Separators read back as NO_ACTION, the same value as kSeparator, and the window's own item
    // reads back as CUSTOM.
    for (GList* it = webkit_context_menu_get_items(menu.get()); it; it = it->next) {
      left.push_back(
          webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(it->data)));
    }
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(BackendTest, NoLoadOfALocalContentHostNameEverLeavesTheWebProcess) {
  std::vector<std::string> offered;
  WindowSpec s = spec("/local-names");
  s.on_navigation = [&](const url::Url& target) {
    offered.emplace_back(target.href());
    return true;
  };
  open(s);
  // The frames, the image and the fetch have all failed once the page's load
  // event has run and the fetch has settled.
  EXPECT_EQ(wait_report("local-names").data["fetched"], false);
  // A main-frame load of such a name, by script and by the program, keeps
  // the page and is not offered to the handler.
  const std::string local = "http://kestrel.localhost:" + std::to_string(other_->port());
  // This is a main-frame load of the local host name made by the page; the next two are made by
  // the program, one of them through a redirect.
  run_script("location.href = '" + local + "/local-main-script'");
  ASSERT_TRUE(window_->load_url(local + "/local-main-load").ok());
  ASSERT_TRUE(window_->load_url(main_->origin() + "/redirect-to-local").ok());
  // The redirect is the only one of the three loads the handler sees; waiting for it shows the
  // loads have been processed.
  spin_until(
      [&] { return std::ranges::count(offered, main_->origin() + "/redirect-to-local") > 0; });
  reports_.clear();
  run_script("report('where', {href: location.href})");
  EXPECT_EQ(wait_report("where").data["href"], main_->origin() + "/local-names");
  // No URL with the local host name was ever offered to the handler.
  for (const auto& url : offered) EXPECT_EQ(url.find("kestrel.localhost"), std::string::npos);

  // The server records each target under this lock, so it is taken before reading.
  std::lock_guard lock(other_seen_mutex_);
  for (const auto& target : other_seen_) {
    EXPECT_FALSE(target.starts_with("/local")) << "the loopback server was asked for " << target;
  }
}

TEST_F(BackendTest, CallsKeepTheirDocumentAfterARefusedDataOrBlobNavigation) {
  std::vector<std::string> offered;
  WindowSpec s = spec("/plain");
  s.on_navigation = [&](const url::Url& target) {
    offered.emplace_back(target.href());
    return true;
  };
  open(s);
  wait_report("plain");
  // WebKit refuses a page's own top-level data: navigation; blob: is
  // refused by the tests' policy. The document stays, and speaks as itself.
  const char* navigations[] = {
      "location.href = 'data:text/html,<p>gone</p>'",
      "location.href = URL.createObjectURL(new Blob(['<p>gone</p>'], {type: 'text/html'}))",
  };
  for (const char* navigation : navigations) {
    reports_.clear();
    run_script(navigation);
    // The blob: navigation reaches the handler, which allows it, so the wait confirms it was
    // tried. The data: one is refused by WebKit before any offer.
    if (std::string_view(navigation).find("Blob") != std::string_view::npos) {
      spin_until([&] {
        return std::ranges::any_of(offered,
                                   [](const auto& url) { return url.starts_with("blob:"); });
      });
    }
    run_script(
        "(async () => { await attempt('echo', {}); report('after', {echo: await attempt('echo', "
        "{x: 2}), href: location.href}); })()");
    const Report& after = wait_report("after");
    EXPECT_EQ(after.data["href"], main_->origin() + "/plain") << navigation;
    EXPECT_EQ(after.data["echo"], (Json{{"ok", true}, {"value", {{"x", 2}}}})) << navigation;
    // The call after the refused navigation still carries the page's own URL.
    EXPECT_EQ(after.frame_url, main_->origin() + "/plain") << navigation;
  }
}

TEST_F(BackendTest, EachNewDocumentIsReportedBeforeItsOwnCalls) {
  open(spec("/events"));
  spin_until([&] { return listened_frame_ != 0; });
  const std::string frame = std::to_string(listened_frame_);
  ASSERT_TRUE(window_->load_url(main_->origin() + "/events").ok());
  // The main frame keeps its id across documents, so the same id shows two "listen" entries once
  // the reload has subscribed.
  spin_until([&] { return std::ranges::count(frame_log_, "listen:" + frame) == 2; });
  // Two documents in the main frame: each announced before it subscribed.
  std::vector<std::string> main_frame;
  for (const auto& entry : frame_log_) {
    if (entry.ends_with(":" + frame)) main_frame.push_back(entry);
  }
  // Each document contributes at least a "replaced" and a "listen" entry, hence four or more.
  ASSERT_GE(main_frame.size(), 4u);
  EXPECT_EQ(main_frame.back(), "listen:" + frame);
  EXPECT_EQ(main_frame[main_frame.size() - 2], "replaced:" + frame);
  EXPECT_EQ(std::ranges::count(main_frame, "listen:" + frame), 2);
  EXPECT_EQ(main_frame.front(), "replaced:" + frame);
}

TEST_F(BackendTest, WindowOperationsQueriesAndPreventedClose) {
  WindowSpec s = spec("/plain");
  s.min_inner_size = {{320, 240}};
  GtkWindowBackend& window = open(s);
  spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.window())); });
  spin_until([&] { return gtk_widget_get_width(GTK_WIDGET(window.web_view())) > 0; });
  EXPECT_EQ(*window.query("title", nullptr).value(), "Backend test");
  EXPECT_EQ(*window.query("inner_size", nullptr).value(), (Json{{"width", 640}, {"height", 480}}));
  EXPECT_EQ(*window.query("is_visible", nullptr).value(), true);
  EXPECT_EQ(*window.query("is_minimized", nullptr).value(), false);
  // "set_title" is not a query, so it gives no value.
  EXPECT_FALSE(window.query("set_title", nullptr).has_value());

  // Posted from another thread, run on the loop thread in the order made.
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) {
      // Tasks posted from one worker run on the loop thread in posting order. i = 199 is odd, so
      // the last task shows the window.
      backend_->post([&, i] {
        EXPECT_TRUE(backend_->on_loop_thread());
        order.push_back(i);
        (void)(i % 2 ? window_->show() : window_->hide());
      });
    }
  });
  worker.join();
  spin_until([&] { return order.size() == 200; });
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(*window.query("is_visible", nullptr).value(), true);

  prevent_close_ = true;
  // A prevented close leaves the window existing but hidden, and show() brings it back.
  ASSERT_TRUE(window.close().ok());
  spin_until(
      [&] { return !events_.empty() && events_.back() == WindowEvent::Kind::close_requested; });
  EXPECT_EQ(*window.query("is_visible", nullptr).value(), false);
  EXPECT_TRUE(window.window() != nullptr);
  EXPECT_TRUE(window.show().ok());
  EXPECT_EQ(*window.query("is_visible", nullptr).value(), true);

  prevent_close_ = false;
  ASSERT_TRUE(window.close().ok());
  spin_until([&] { return events_.back() == WindowEvent::Kind::destroyed; });
  // After the real close, the window is destroyed and show() fails.
  EXPECT_FALSE(window.show().ok());
}

// Once the window is gone, whether closed or let go by its owner, none of
// the handlers its features put on the view is left connected: the view
// keeps only what a view no window took has (WebKit's own).
TEST_F(BackendTest, NoHandlerStaysOnTheViewOnceItsWindowIsGone) {
  static constexpr const char* kSignals[] = {
      "user-message-received", "load-failed",   "load-failed-with-tls-errors",
      "load-changed",          "decide-policy", "create",
      "context-menu"};
  auto handlers_of = [](WebKitWebView* view, const char* signal) {
    const guint id = g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW);
    const auto mask = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    std::vector<gulong> found;
    // g_signal_handler_find returns only the first match, so each handler found is blocked to
    // reveal the next; all are unblocked afterwards.
    while (gulong handler = g_signal_handler_find(view, mask, id, 0, nullptr, nullptr, nullptr)) {
      g_signal_handler_block(view, handler);
      found.push_back(handler);
    }
    for (gulong handler : found) g_signal_handler_unblock(view, handler);
    return found.size();
  };
  // A view that no window took gives the baseline of WebKit's own handlers.
  auto bare = adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new())));
  enum class Gone { closed, let_go };
  for (Gone gone : {Gone::closed, Gone::let_go}) {
    SCOPED_TRACE(gone == Gone::closed ? "closed" : "let go");
    GtkWindowBackend& window = open(spec("/plain"));
    // The extra reference keeps the view alive after its window is gone, so its handlers can still
    // be counted.
    GObjectPtr<WebKitWebView> view = retain(window.web_view());
    for (const char* signal : kSignals) {
      EXPECT_GT(handlers_of(view.get(), signal), handlers_of(bare.get(), signal)) << signal;
    }
    if (gone == Gone::closed) {
      ASSERT_TRUE(window.close().ok());
      spin_until(
          [&] { return !events_.empty() && events_.back() == WindowEvent::Kind::destroyed; });
    } else {
      // Dropping the last reference is the "let go" way out, without a close.
      window_.reset();
    }
    for (const char* signal : kSignals) {
      EXPECT_EQ(handlers_of(view.get(), signal), handlers_of(bare.get(), signal)) << signal;
    }
  }
}

TEST_F(BackendTest, RunCallsReadyAndReturnsTheQuitStatus) {
  bool ready = false;
  int status = backend_->run([&] {
    ready = true;
    // quit(7) is posted from another thread while the loop is running; run() returns that status.
    std::thread([] { backend_->post([] { backend_->quit(7); }); }).detach();
  });
  EXPECT_TRUE(ready);
  EXPECT_EQ(status, 7);
  // Once run() has returned, post() refuses new work.
  EXPECT_FALSE(backend_->post([] {}));
}

// What the backend's start names when the extension is missing.
TEST(WebExtensionSearch, NamesEveryFolderLookedInAndStopsAtTheFirstHoldingTheModule) {
  const std::filesystem::path exe_dir =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  auto missing = find_web_extension_dir("no_such_extension", "../no_such_build_folder");
  EXPECT_EQ(missing.dir, "");
  // The folders are searched in this order: next to the executable, in the lib folder beside it,
  // then the build folder given by the caller. dir stays empty when none holds the module.
  EXPECT_EQ(missing.searched,
            (std::vector<std::string>{
                (exe_dir / "web-extensions/no_such_extension").string(),
                (exe_dir / "../lib/kestrel/no_such_extension").lexically_normal().string(),
                (exe_dir / "../no_such_build_folder").lexically_normal().string()}));

  auto found =
      find_web_extension_dir("kestrel_test_web_extension", KESTREL_WEB_EXTENSION_BUILD_DIR);
  ASSERT_FALSE(found.dir.empty());
  // The test module is found only in the build folder, the third and last searched.
  EXPECT_EQ(found.dir, found.searched.back());
  EXPECT_EQ(found.searched.size(), 3u);
}

}  // namespace
}  // namespace kestrel
