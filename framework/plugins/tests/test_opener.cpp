// The opener: its URL scope, and real launches through a handler installed
// in a temporary XDG folder.
#include <gtest/gtest.h>

#include <memory>

#include "framework/page_scripts/link_click_scripts.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/shell.h"
#include "framework/plugins/tests/url_recorder_handler.h"
#include "framework/testing/test_app.h"

namespace kestrel::plugins {
namespace {

using testing::UrlRecorderHandler;

// Installs one recording handler for every test in this file and removes it after the last; tests
// share it through the static member and call forget() to start from an empty record.
class OpenerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { handler = std::make_unique<UrlRecorderHandler>(); }
  void TearDown() override { handler.reset(); }
  static inline std::unique_ptr<UrlRecorderHandler> handler;
};

// Registered at namespace scope so the handler exists before any test runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OpenerEnvironment);

// Four allow patterns and an empty deny list; Scope{}, with neither, admits nothing.
Scope default_urls_scope() {
  return {{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}}, Json{{"url", "http://*"}},
           Json{{"url", "https://*"}}},
          {}};
}

TEST(OpenerScope, DefaultUrls) {
  struct Case {
    const char* url;
    std::optional<std::string_view> with;
    bool admitted;
  };
  const Case cases[] = {
      {"mailto:", std::nullopt, true},
      {"mailto:a@b.c?subject=x", std::nullopt, true},
      {"tel:+1234", std::nullopt, true},
      {"http://x", std::nullopt, true},
      {"https://", std::nullopt, true},
      {"https://example.com/a/b?q=1#f", std::nullopt, true},
      {"https://example.com", "firefox", false},     // a program asked for
      {"HTTPS://example.com", std::nullopt, false},  // case counts
      {"file:///etc/passwd", std::nullopt, false},
      {"ftp://example.com", std::nullopt, false},
      {"javascript:alert(1)", std::nullopt, false},
      {"example.com", std::nullopt, false},
      {"", std::nullopt, false},
      {" https://x", std::nullopt, false},
  };
  const Scope scope = default_urls_scope();
  for (const auto& c : cases) {
    EXPECT_EQ(opener_scope_admits(scope, c.url, c.with), c.admitted) << c.url;
  }
}

TEST(OpenerScope, DenyWinsAndProgramsNeedTheirOwnEntry) {
  Scope scope = default_urls_scope();
  // Denies one host that the https allow pattern already covers.
  scope.deny.push_back(Json{{"url", "https://evil.example/*"}});
  scope.allow.push_back(Json{{"url", "https://docs.example/*"}, {"app", "org.example.Viewer"}});
  // The deny entry wins over the allow pattern.
  EXPECT_FALSE(opener_scope_admits(scope, "https://evil.example/x", std::nullopt));
  // The deny pattern needs "/" right after the host, so a longer host name is not denied.
  EXPECT_TRUE(opener_scope_admits(scope, "https://evil.example.org/", std::nullopt));
  // An entry with an app admits that app only; any other app falls back to the default entries,
  // which name none.
  EXPECT_TRUE(opener_scope_admits(scope, "https://docs.example/a", "org.example.Viewer"));
  EXPECT_FALSE(opener_scope_admits(scope, "https://docs.example/a", "org.example.Other"));
  EXPECT_FALSE(opener_scope_admits(Scope{}, "https://x", std::nullopt));
  EXPECT_EQ(not_allowed_to_open_url_text("file:///x"), "Not allowed to open url file:///x");
}

TEST(OpenUrl, DefaultHandlerGetsTheUrlUnchanged) {
  auto& handler = *OpenerEnvironment::handler;
  handler.forget();
  // Query, percent escape and fragment must reach the handler byte for byte.
  ASSERT_TRUE(open_url("https://example.com/a?b=c&d=%20#frag").ok());
  ASSERT_TRUE(open_url("mailto:someone@example.com?subject=Hi").ok());
  // Returns the URLs in the order they were opened.
  auto got = handler.wait_for(2);
  EXPECT_EQ(got, (std::vector<std::string>{"https://example.com/a?b=c&d=%20#frag",
                                           "mailto:someone@example.com?subject=Hi"}));
}

TEST(OpenUrl, NamedApplication) {
  auto& handler = *OpenerEnvironment::handler;
  handler.forget();
  // The application is named without its ".desktop" suffix, which the error text below shows is
  // added.
  ASSERT_TRUE(open_url("tel:+4912345", "kestrel-test-recorder").ok());
  EXPECT_EQ(handler.wait_for(1), std::vector<std::string>{"tel:+4912345"});
  EXPECT_EQ(open_url("tel:1", "no-such-app").error(),
            "no installed application no-such-app.desktop");
}

TEST(OpenUrl, SchemeWithoutHandlerFails) {
  Status opened = open_url("kestrel-nothing:x");
  ASSERT_FALSE(opened.ok());
  // The message carries no "(os error" fragment.
  EXPECT_EQ(opened.error().find("(os error"), std::string::npos) << opened.error();
}

// The opener and the shell in a built application, with the test manifest (the
// opener's global scope included).
class LinkPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The opener with link-click handling (the true argument, as the last test shows) and the
    // shell, both under the test manifest.
    backend = std::make_shared<kestrel::testing::MemoryBackend>();
    app = test::build_test_app(Builder(backend)
                                   .plugin(std::make_shared<OpenerPlugin>(true))
                                   .plugin(std::make_shared<ShellPlugin>()),
                               backend);
    // Forgets after the build so each test counts only its own launches.
    OpenerEnvironment::handler->forget();
  }
  Reply call(const std::string& command, Json args) {
    return backend->call("main", command, std::move(args), std::string(test::kServicePage));
  }
  std::shared_ptr<kestrel::testing::MemoryBackend> backend;
  test::TestApp app;
};

TEST_F(LinkPluginsTest, OpenUrlOpensWhatTheScopeAdmits) {
  Reply opened = call("plugin:opener|open_url", {{"url", "https://example.com/x?y#z"}});
  ASSERT_TRUE(opened.ok) << opened.json;
  EXPECT_EQ(opened.json, "null");
  EXPECT_EQ(OpenerEnvironment::handler->wait_for(1),
            std::vector<std::string>{"https://example.com/x?y#z"});

  struct Refused {
    Json args;
    const char* text;
  };
  // Each refusal, including an admitted URL asked for with a named program, gives one fixed text.
  const Refused refused[] = {
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "HTTPS://example.com"}}, "Not allowed to open url HTTPS://example.com"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "https://example.com"}, {"with", "kestrel-test-recorder"}},
       "Not allowed to open url https://example.com"},
  };
  for (const auto& r : refused) {
    Reply reply = call("plugin:opener|open_url", r.args);
    EXPECT_FALSE(reply.ok);
    // The reply body is a JSON string holding the text.
    EXPECT_EQ(*parse_json(reply.json), r.text);
  }
  // Still one URL recorded: no refused call started the handler.
  EXPECT_EQ(OpenerEnvironment::handler->wait_for(1).size(), 1u);  // nothing more started
}

TEST_F(LinkPluginsTest, ShellOpenAdmitsOnlyWebMailAndPhoneUrls) {
  // The shell's open reaches the same recording handler.
  Reply opened = call("plugin:shell|open", {{"path", "mailto:a@example.com"}});
  ASSERT_TRUE(opened.ok) << opened.json;
  EXPECT_EQ(OpenerEnvironment::handler->wait_for(1),
            std::vector<std::string>{"mailto:a@example.com"});
  Reply refused = call("plugin:shell|open", {{"path", "/usr/bin/xterm"}});
  EXPECT_FALSE(refused.ok);
  // A path gets the path wording, not the url wording.
  EXPECT_EQ(*parse_json(refused.json), "Not allowed to open path /usr/bin/xterm");
  EXPECT_EQ(OpenerEnvironment::handler->wait_for(1).size(), 1u);
}

TEST(LinkPluginScripts, OpenerScriptOnlyWithLinkClickHandling) {
  // Only the opener built with true adds its link-click script; the shell adds its own.
  EXPECT_EQ(OpenerPlugin(true).page_script(), std::string(opener_link_click_script()));
  EXPECT_EQ(OpenerPlugin(false).page_script(), std::nullopt);
  EXPECT_EQ(ShellPlugin().page_script(), std::string(shell_link_click_script()));
}

}  // namespace
}  // namespace kestrel::plugins
