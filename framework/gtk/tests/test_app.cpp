// A program on the framework, end to end: the real core (router, event
// plug-in, the global API scripts) with the test manifest and a page of
// local content, on the GTK backend. The window shows the local content; its main-frame
// script drives the global API object and reports through events.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/builder.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/page_scripts/global_api_scripts.h"
#include "framework/testing/test_app.h"

namespace kestrel {
namespace {

// Runs at document start in the main frame, after the global API scripts:
// the API object must be there at once, without waiting.
constexpr const char* kPageScript = R"JS((function () {
  var api = window.__KESTREL__;
  var report = { hasApiAtOnce: !!api };
  if (!api) { return; }
  (async function () {
    report.name = await api.core.invoke('plugin:app|name').catch(function (e) { return 'error: ' + e; });
    report.refused = await api.core.invoke('plugin:app|no_such_command')
        .catch(function (e) { return 'error: ' + e; });
    report.unknown = await api.core.invoke('no_such_program_command')
        .catch(function (e) { return 'error: ' + e; });
    await api.event.listen('ping', function (e) {
      api.event.emit('test-report', { pong: e.payload });
    });
    api.event.emit('test-report', report);
  })();
})();)JS";

constexpr std::string_view kIndexPage = "<!doctype html><title>App test</title>";

// The local content: index.html alone, compressed once (the table refers to
// static data).
EmbeddedAssetTable test_assets() {
  static const std::vector<uint8_t> compressed = [] {
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(kIndexPage.size()));
    size_t size = out.size();
    const bool ok = BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, kIndexPage.size(),
        reinterpret_cast<const uint8_t*>(kIndexPage.data()), &size, out.data());
    EXPECT_TRUE(ok);
    out.resize(ok ? size : 0);
    return out;
  }();
  static const std::array<EmbeddedAsset, 1> assets = {{{"/index.html", compressed}}};
  return EmbeddedAssetTable(assets);
}

AppContext app_test_context() {
  AppContext context = test::test_context();
  context.assets = test_assets();
  context.global_api_scripts = global_api_scripts();
  return context;
}

TEST(App, GlobalApiCallsAndEventsWorkThroughTheBackend) {
  auto backend = gtk::make_gtk_backend(
      {gtk::find_web_extension_dir("kestrel_test_web_extension", KESTREL_WEB_EXTENSION_BUILD_DIR)});
  std::mutex mutex;
  std::vector<Json> reports;
  bool off_loop = true;

  Builder builder(backend);
  builder.args({"test"}).setup([&](App& app) -> Status {
    AppHandle handle = app.handle();
    handle.listen("test-report", [&, handle](const Event& event) {
      std::lock_guard lock(mutex);
      off_loop = off_loop && !handle.on_main_thread();
      reports.push_back(Json::parse(event.payload_json));
      if (reports.size() == 1) handle.emit("ping", Json{{"n", 1}});
      if (reports.size() == 2) handle.exit(0);
    });
    auto start = url::parse(backend->content_url() + "index.html");
    if (!start) return fail(start.error());
    auto window = WindowBuilder(handle, "main", *start)
                      .title("App test")
                      .initialization_script_for_main_only(kPageScript)
                      .build();
    if (!window) return fail(window.error());
    return {};
  });
  auto app = builder.build(app_test_context());
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_EQ(app->run_and_return(), 0);

  std::lock_guard lock(mutex);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["hasApiAtOnce"], true);
  EXPECT_EQ(reports[0]["name"], "Core Test");
  // A plug-in command outside the manifest is refused; a program command the
  // program does not handle (no invoke handler here) is not found.
  EXPECT_EQ(reports[0]["refused"], "error: Command plugin:app|no_such_command not allowed by ACL");
  EXPECT_EQ(reports[0]["unknown"], "error: Command no_such_program_command not found");
  EXPECT_EQ(reports[1], (Json{{"pong", {{"n", 1}}}}));
  // Page emissions reach native listeners on a worker thread.
  EXPECT_TRUE(off_loop);
}

}  // namespace
}  // namespace kestrel
