// The deep-link plug-in: the launch-argument rule, the state's native API and
// its page command.
#include <gtest/gtest.h>

#include <mutex>

#include "framework/plugins/deep_link.h"
#include "framework/testing/memory_backend.h"
#include "framework/testing/test_app.h"

namespace kestrel::plugins {
namespace {

using testing::MemoryBackend;

// A null settings value gives a context with no deep-link section at all, unlike an empty object,
// which gives a section with nothing in it.
AppContext context_with(Json deep_link_settings) {
  if (deep_link_settings.is_null()) return test::test_context();
  return test::test_context({{"deep-link", std::move(deep_link_settings)}});
}

// Settings that register the mirel scheme for the desktop.
const Json kMirelSettings = {{"desktop", {{"schemes", {"mirel"}}}}};

// Listens from its initialize(), so it hears what later plug-ins emit at build.
struct EarlyListener : Plugin {
  std::string_view name() const override { return "early-listener"; }
  Status initialize(AppHandle& app, const Json&) override {
    // Each payload is kept as raw JSON text; ArgumentRule parses it before comparing.
    app.listen(std::string(kDeepLinkNewUrlEvent),
               [this](const Event& e) { payloads.push_back(e.payload_json); });
    return {};
  }
  bool handle_command(std::string_view, CommandCall&) override { return false; }
  std::vector<std::string> payloads;
};

// Owns the backend and listener alongside the app; app stays empty when the build fails.
struct Built {
  std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
  std::shared_ptr<EarlyListener> listener = std::make_shared<EarlyListener>();
  std::optional<App> app;
};

Built build(std::vector<std::string> argv, Json settings = kMirelSettings) {
  Built out;
  // The listener is added before DeepLinkPlugin, so its listen call is already in place when the
  // plug-in emits during build.
  auto app = Builder(out.backend)
                 .plugin(out.listener)
                 .plugin(std::make_shared<DeepLinkPlugin>())
                 .args(std::move(argv))
                 .build(context_with(std::move(settings)));
  EXPECT_TRUE(app) << (app ? "" : app.error());
  if (app) out.app.emplace(std::move(*app));
  return out;
}

TEST(DeepLinkLaunch, ArgumentRule) {
  const std::string exe = "/usr/bin/mirelhub-desktop";
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    Json settings;
    std::optional<std::string> recorded;
  } cases[] = {
      {"no argument", {exe}, kMirelSettings, std::nullopt},
      {"sign-in link", {exe, "mirel://auth?code=x"}, kMirelSettings, "mirel://auth?code=x"},
      {"scheme in capitals", {exe, "MIREL://auth?code=x"}, kMirelSettings, "mirel://auth?code=x"},
      {"two arguments", {exe, "mirel://auth?code=x", "more"}, kMirelSettings, std::nullopt},
      {"not a URL", {exe, "not a url"}, kMirelSettings, std::nullopt},
      {"other scheme", {exe, "https://service.example/"}, kMirelSettings, std::nullopt},
      {"desktop as a list",
       {exe, "mirel://auth?code=y"},
       Json{{"desktop", Json::array({{{"schemes", {"other"}}}, {{"schemes", {"mirel"}}}})}},
       "mirel://auth?code=y"},
      {"no desktop section", {exe, "mirel://auth?code=x"}, Json::object(), std::nullopt},
      {"no settings at all", {exe, "mirel://auth?code=x"}, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = build(c.argv, c.settings);
    ASSERT_TRUE(b.app);
    auto state = b.app->handle().state<DeepLink>();
    ASSERT_TRUE(state);
    auto current = state->get_current();
    ASSERT_TRUE(current);
    // With nothing recorded, neither the state nor the early listener may see a URL.
    if (!c.recorded) {
      EXPECT_FALSE(current->has_value());
      EXPECT_TRUE(b.listener->payloads.empty());
      continue;
    }
    ASSERT_TRUE(current->has_value());
    ASSERT_EQ((*current)->size(), 1u);
    EXPECT_EQ((**current)[0].href(), *c.recorded);
    EXPECT_EQ((**current)[0].scheme(), "mirel");
    // Emitted at once, while the application was built.
    ASSERT_EQ(b.listener->payloads.size(), 1u);
    // The payload is the list of recorded URLs, here one.
    EXPECT_EQ(*parse_json(b.listener->payloads[0]), Json::array({*c.recorded}));
  }
}

TEST(DeepLinkHook, TakesOnlyListsOfParseableUrls) {
  Built b = build({"/bin/x"});
  // The hook writes calls under mutex; the final checks take the same lock before reading.
  std::mutex mutex;
  std::vector<std::vector<std::string>> calls;
  b.app->handle().state<DeepLink>()->on_open_url([&](std::vector<url::Url> urls) {
    std::lock_guard lock(mutex);
    auto& texts = calls.emplace_back();
    for (const auto& u : urls) texts.emplace_back(u.href());
  });
  const AppHandle app = b.app->handle();
  app.emit(kDeepLinkNewUrlEvent, Json::array({"mirel://auth?code=1", "https://a.example/"}));
  // Each of these is dropped: a bare string, a list with a non-string entry, a list with an
  // unparseable entry, null and an object. The empty array that follows still calls the hook, with
  // no URLs.
  for (const Json& dropped : {Json("mirel://auth?code=1"), Json::array({"mirel://a", 5}),
                              Json::array({"not a url"}), Json(nullptr), Json::object()}) {
    app.emit(kDeepLinkNewUrlEvent, dropped);
  }
  app.emit(kDeepLinkNewUrlEvent, Json::array());
  // Two calls: the first emission and the empty array.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"mirel://auth?code=1", "https://a.example/"}));
  EXPECT_TRUE(calls[1].empty());

  // A page's emission of the same name reaches the hook too.
  ASSERT_TRUE(WindowBuilder(app, "main", *url::parse("https://service.example/en/login")).build());
  // The emission comes through the event plug-in's command from the window's page, as a page would
  // send it.
  const Reply r = b.backend->call(
      "main", "plugin:event|emit",
      {{"event", kDeepLinkNewUrlEvent}, {"payload", Json::array({"mirel://auth?code=p"})}},
      "https://service.example/en/login");
  ASSERT_TRUE(r.ok) << r.json;
  std::lock_guard lock(mutex);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], (std::vector<std::string>{"mirel://auth?code=p"}));
}

TEST(DeepLinkCommand, GetCurrentAnswersTheRecordedUrls) {
  // Runs once with a launch link and once without; with none, get_current answers JSON null rather
  // than an empty list.
  for (const bool with_link : {true, false}) {
    SCOPED_TRACE(with_link);
    Built b = with_link ? build({"/bin/x", "mirel://auth?code=x"}) : build({"/bin/x"});
    ASSERT_TRUE(
        WindowBuilder(b.app->handle(), "main", *url::parse("https://service.example/")).build());
    const Reply r = b.backend->call("main", "plugin:deep-link|get_current", Json::object(),
                                    "https://service.example/en/login");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.json, with_link ? R"(["mirel://auth?code=x"])" : "null");
  }
}

}  // namespace
}  // namespace kestrel::plugins
