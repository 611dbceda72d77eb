// The shell's handlers on the framework's in-memory backend: which window
// requests they make, in which order, and on which thread they run.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/app_context.h"
#include "framework/core/builder.h"
#include "framework/testing/memory_backend.h"
#include "src/lib/deep_link_handlers.h"
#include "src/lib/service_pages.h"
#include "src/lib/shell_constants.h"
#include "src/lib/tray.h"
#include "src/lib/tray_image.h"
#include "src/lib/window_handlers.h"

namespace mirel {
namespace {

using kestrel::testing::MemoryBackend;
using kestrel::testing::WindowOp;

struct Op {
  std::string op, arg;
  bool operator==(const Op&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Op& op) {
  return os << op.op << (op.arg.empty() ? "" : " " + op.arg);
}

const std::vector<Op> kShow = {{"unminimize", ""}, {"show", ""}, {"set_focus", ""}};

std::vector<Op> load_and_show(const std::string& url) {
  std::vector<Op> ops = {{"load_url", url}};
  ops.insert(ops.end(), kShow.begin(), kShow.end());
  return ops;
}

kestrel::url::Url parsed(std::string_view text) {
  auto url = kestrel::url::parse(text);
  EXPECT_TRUE(url.ok()) << text;
  return url.ok() ? *url : kestrel::url::Url{};
}

class ShellHandlers : public testing::Test {
 protected:
  void build(bool with_main_window) {
    backend_ = std::make_shared<MemoryBackend>();
    auto app = kestrel::Builder(backend_).build(build_app_context(embedded_asset_table()));
    ASSERT_TRUE(app.ok()) << app.error();
    app_.emplace(std::move(*app));
    if (with_main_window) {
      auto window = kestrel::WindowBuilder(handle(), std::string(shell::kMainWindowLabel),
                                           parsed(start_page_url(shell::kServiceOrigin)))
                        .build();
      ASSERT_TRUE(window.ok()) << window.error();
      window_.emplace(*window);
    }
    first_op_ = backend_->ops().size();
  }
  void SetUp() override { build(true); }

  kestrel::AppHandle handle() const { return app_->handle(); }

  // The window requests made since the fixture was built.
  std::vector<Op> ops() const {
    std::vector<Op> out;
    const auto all = backend_->ops();
    for (size_t i = first_op_; i < all.size(); ++i) out.push_back({all[i].op, all[i].arg});
    return out;
  }

  std::shared_ptr<MemoryBackend> backend_;
  std::optional<kestrel::App> app_;
  std::optional<kestrel::Window> window_;
  size_t first_op_ = 0;
};

TEST_F(ShellHandlers, NavigateEventLoadsTheThreadPageAndShowsTheWindow) {
  struct Case {
    std::string_view payload, thread_id;
  };
  for (const Case& c : {
           Case{R"({"threadId":"abc"})", "abc"},
           {R"({"threadId":"a b/c","other":1})", "a b/c"},
           {R"({"threadId":"\u00e9"})", "\xC3\xA9"},
           {R"({"threadId":""})", ""},
       }) {
    first_op_ = backend_->ops().size();
    handle_navigate_event(
        handle(), kestrel::Event{std::string(shell::kNavigateEvent), 1, std::string(c.payload)});
    EXPECT_EQ(ops(), load_and_show(thread_page_url(shell::kServiceOrigin, c.thread_id)))
        << c.payload;
  }
}

TEST_F(ShellHandlers, NavigateEventWithoutAStringThreadIdDoesNothing) {
  for (std::string_view payload :
       {R"({"threadId":42})", R"({"threadId":null})", R"({"threadId":{"id":"a"}})", "{}",
        R"({"ThreadId":"abc"})", R"(["abc"])", R"("abc")", "null", "not json", ""}) {
    handle_navigate_event(
        handle(), kestrel::Event{std::string(shell::kNavigateEvent), 1, std::string(payload)});
  }
  EXPECT_EQ(ops(), std::vector<Op>{});
}

TEST_F(ShellHandlers, NavigateEventFromAWorkerThreadRunsItsRequestsOnTheLoopInOrder) {
  std::thread worker([&] {
    handle_navigate_event(
        handle(), kestrel::Event{std::string(shell::kNavigateEvent), 1, R"({"threadId":"t"})"});
  });
  worker.join();
  ASSERT_TRUE(backend_->run_until([&] { return ops().size() == 4; }));
  EXPECT_EQ(ops(), load_and_show(thread_page_url(shell::kServiceOrigin, "t")));
  const auto all = backend_->ops();
  for (size_t i = first_op_; i < all.size(); ++i) {
    EXPECT_EQ(all[i].thread, backend_->loop_thread()) << all[i].op;
  }
}

TEST_F(ShellHandlers, SignInDeepLinksLoadTheCompletionPageInListOrder) {
  std::vector<kestrel::url::Url> urls;
  for (std::string_view text : {
           "mirel://auth?code=a+b",
           "https://mirelhub.com/?code=skipped",
           "mirel://login?code=skipped",
           "mirel://AUTH?code=skipped",
           "mirel://auth",
           "mirel://auth?other=1",
           "MIREL://auth/any/path?state=1&code=first&code=second",
           "mirel://auth?code=a%2Bb",
           "mirel://auth?code=",
       }) {
    urls.push_back(parsed(text));
  }
  handle_deep_link_urls(handle(), urls);

  std::vector<Op> expected;
  for (std::string_view code : {"a b", "first", "a+b", ""}) {
    auto step = load_and_show(sign_in_completion_url(shell::kServiceOrigin, code));
    expected.insert(expected.end(), step.begin(), step.end());
  }
  EXPECT_EQ(ops(), expected);
}

TEST_F(ShellHandlers, DeepLinkEventPassesItsUrlsOn) {
  handle_deep_link_event(handle(), {parsed("mirel://auth?code=xyz")});
  EXPECT_EQ(ops(), load_and_show(std::string(shell::kServiceOrigin) +
                                 "/api/auth/desktop/complete?code=xyz"));
}

TEST_F(ShellHandlers, CloseRequestIsPreventedAndHidesTheWindow) {
  bool prevented = false;
  kestrel::WindowEvent close{kestrel::WindowEvent::Kind::close_requested,
                             [&] { prevented = true; }};
  handle_main_window_event(*window_, close);
  EXPECT_TRUE(prevented);
  EXPECT_EQ(ops(), (std::vector<Op>{{"hide", ""}}));

  for (auto kind : {kestrel::WindowEvent::Kind::focused, kestrel::WindowEvent::Kind::unfocused,
                    kestrel::WindowEvent::Kind::resized, kestrel::WindowEvent::Kind::moved,
                    kestrel::WindowEvent::Kind::destroyed}) {
    handle_main_window_event(*window_, kestrel::WindowEvent{kind, [&] { prevented = false; }});
  }
  EXPECT_TRUE(prevented);
  EXPECT_EQ(ops(), (std::vector<Op>{{"hide", ""}}));
}

TEST_F(ShellHandlers, OnlyALeftButtonReleaseOnTheTrayIconShowsTheWindow) {
  using E = kestrel::TrayIconEvent;
  const kestrel::TrayIcon tray(nullptr, handle());
  const auto event = [](E::Kind kind, E::Button button, E::ButtonState state) {
    E e;
    e.kind = kind;
    e.id = "main-tray";
    e.button = button;
    e.button_state = state;
    return e;
  };
  for (const E& e : {
           event(E::Kind::click, E::Button::left, E::ButtonState::down),
           event(E::Kind::click, E::Button::right, E::ButtonState::up),
           event(E::Kind::click, E::Button::middle, E::ButtonState::up),
           event(E::Kind::double_click, E::Button::left, E::ButtonState::up),
           event(E::Kind::enter, E::Button::left, E::ButtonState::up),
           event(E::Kind::move, E::Button::left, E::ButtonState::up),
           event(E::Kind::leave, E::Button::left, E::ButtonState::up),
       }) {
    handle_tray_icon_event(tray, e);
  }
  EXPECT_EQ(ops(), std::vector<Op>{});
  handle_tray_icon_event(tray, event(E::Kind::click, E::Button::left, E::ButtonState::up));
  EXPECT_EQ(ops(), kShow);
}

TEST_F(ShellHandlers, TrayMenuOpenShowsTheWindowAndOtherIdsDoNothing) {
  for (std::string_view id : {"Open", "OPEN", "open ", "", "Quit", "main-tray"}) {
    handle_tray_menu_event(handle(), kestrel::MenuEvent{std::string(id)});
  }
  EXPECT_EQ(ops(), std::vector<Op>{});
  handle_tray_menu_event(handle(), kestrel::MenuEvent{"open"});
  EXPECT_EQ(ops(), kShow);
}

TEST(TrayMenu, HasOpenASeparatorAndQuit) {
  const kestrel::Menu menu = tray_menu();
  ASSERT_EQ(menu.items.size(), 3u);
  using Kind = kestrel::MenuItem::Kind;
  EXPECT_EQ(menu.items[0].kind, Kind::normal);
  EXPECT_EQ(menu.items[0].id, "open");
  EXPECT_EQ(menu.items[0].text, "Open Mirelhub Desktop");
  EXPECT_EQ(menu.items[1].kind, Kind::separator);
  EXPECT_EQ(menu.items[2].kind, Kind::normal);
  EXPECT_EQ(menu.items[2].id, "quit");
  EXPECT_EQ(menu.items[2].text, "Quit");
  for (const auto& item : menu.items) {
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.accelerator);
  }
}

class ShellHandlersWithoutWindow : public ShellHandlers {
 protected:
  void SetUp() override { build(false); }
};

TEST_F(ShellHandlersWithoutWindow, NothingIsLoadedOrShown) {
  show_main_window(handle());
  handle_tray_menu_event(handle(), kestrel::MenuEvent{"open"});
  handle_tray_icon_event(kestrel::TrayIcon(nullptr, handle()), kestrel::TrayIconEvent{});
  handle_navigate_event(
      handle(), kestrel::Event{std::string(shell::kNavigateEvent), 1, R"({"threadId":"abc"})"});
  handle_deep_link_urls(handle(), std::vector{parsed("mirel://auth?code=xyz")});
  EXPECT_EQ(ops(), std::vector<Op>{});
}

TEST(TrayImage, TheEmbeddedPngDecodesTo512By512) {
  const kestrel::Image image = expect_tray_icon(kestrel::image_from_png_bytes(tray_png_bytes()));
  EXPECT_EQ(image.width, 512u);
  EXPECT_EQ(image.height, 512u);
  EXPECT_EQ(image.rgba.size(), 512u * 512u * 4u);
}

TEST(TrayImage, AnUndecodableImageStopsTheProcess) {
  EXPECT_EXIT(expect_tray_icon(kestrel::fail(std::string("not a PNG"))),
              testing::ExitedWithCode(101), "failed to decode embedded tray icon: not a PNG");
}

TEST(TrayMenuQuit, EndsTheApplicationWithStatusZero) {
  auto backend = std::make_shared<MemoryBackend>();
  auto app = kestrel::Builder(backend)
                 .setup([](kestrel::App& app) -> kestrel::Status {
                   handle_tray_menu_event(app.handle(), kestrel::MenuEvent{"quit"});
                   return {};
                 })
                 .build(build_app_context(embedded_asset_table()));
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_EQ(app->run_and_return(), 0);
}

}  // namespace
}  // namespace mirel
