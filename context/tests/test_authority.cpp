/*
 * Checks the command authority that build_command_authority derives from a service domain: its
 * grant table, denied and scope tables, catalogues, and the check and resolve decisions. Each
 * grant-table key holds one or more runs of grants. Each run has one grant per execution context
 * in a fixed order: the local content first, then the service host, then its subdomains, and for a
 * loopback service the two port-3000 development origins. The tests rely on that order to predict
 * which list indices a call resolves to. The fixture builds the release-form authority once for
 * the suite, while the development form and a hand-built authority with a denied entry are built
 * inside their own tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "context/catalogues/catalogues.h"
#include "context/default_capability.h"
#include "framework/access/command_authority.h"

namespace mirel {
namespace {

using namespace kestrel;  // the context's types are the framework's

// The release service domain, used by the fixture and by several tests.
constexpr std::string_view kDomain = "mirelhub.com";

// Turns a page URL into a remote call origin. An unparsable URL fails the current test and falls
// back to a default Url, so the case loop can go on.
CallOrigin remote(std::string_view page) {
  auto url = kestrel::url::parse(page);
  EXPECT_TRUE(url.ok()) << page;
  return CallOrigin::make_remote(url.ok() ? *url : kestrel::url::Url());
}

class AuthorityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    authority_ = new CommandAuthority(build_command_authority(kDomain));
  }
  static void TearDownTestSuite() { delete authority_; }
  static const CommandAuthority& authority() { return *authority_; }
  static CommandAuthority* authority_;
};
CommandAuthority* AuthorityTest::authority_ = nullptr;

// The table of a release build (the service on its https domain) and of a
// development build (the service on this machine): the same keys and runs,
// three contexts in each run or five.
TEST(CommandAuthorityTable, ShapeOfBothTableForms) {
  // One expected table per domain: the context pattern texts in run order, and the total number of
  // grant entries.
  struct Form {
    std::string_view domain;
    std::vector<std::string> texts;  // of each run's contexts, "" for the local content
    size_t entries;
  };
  // The 139 keys carry 147 runs between them, because the six multi-run keys add 8. That gives the
  // release form 147 × 3 = 441 entries and the development form 147 × 5 = 735.
  const Form forms[] = {
      {"mirelhub.com", {"", "https://mirelhub.com/**", "https://*.mirelhub.com/**"}, 441},
      {"localhost",
       {"", "https://localhost/**", "https://*.localhost/**", "http://localhost:3000/**",
        "http://127.0.0.1:3000/**"},
       735},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.domain);
    const CommandAuthority authority = build_command_authority(form.domain);
    const GrantTable& table = authority.granted();
    const std::vector<std::string>& texts = form.texts;
    // context_count includes the local content, so it equals the number of texts with "" included.
    EXPECT_EQ(context_count(form.domain), texts.size());
    EXPECT_EQ(table.size(), 139u);
    // Keys that hold more than one run of grants, with their run counts. Every other key holds
    // exactly one run.
    const std::map<std::string_view, size_t> multi_runs = {{"plugin:event|emit", 3},
                                                           {"plugin:event|listen", 3},
                                                           {"plugin:event|emit_to", 2},
                                                           {"plugin:event|unlisten", 2},
                                                           {"plugin:webview|webview_position", 2},
                                                           {"plugin:webview|webview_size", 2}};
    std::map<std::string, size_t> keys_per_plugin;
    size_t entries = 0;
    // Remembers the first compiled pattern seen for each context index, so later entries can be
    // checked for pointer identity.
    std::vector<const kestrel::url::UrlPattern*> shared(texts.size(), nullptr);
    for (const auto& [key, list] : table) {
      SCOPED_TRACE(key);
      const auto runs = multi_runs.contains(key) ? multi_runs.at(key) : 1u;
      // Each run covers every context once. For example, plugin:event|emit in the release form has
      // 3 × 3 = 9 entries.
      ASSERT_EQ(list.size(), runs * texts.size());
      entries += list.size();
      for (size_t i = 0; i < list.size(); ++i) {
        const CommandGrant& g = list[i];
        // Entries are laid out run by run, so the context of entry i is i modulo the context
        // count. In that 9-entry list, entry 5 is context 2, the subdomain pattern.
        const size_t ctx = i % texts.size();
        EXPECT_EQ(g.context.local, ctx == 0);
        EXPECT_EQ(g.context.pattern_text, texts[ctx]);
        ASSERT_EQ(g.windows.size(), 1u);
        EXPECT_EQ(g.windows[0].pattern(), "main");
        EXPECT_TRUE(g.webviews.empty());
        EXPECT_FALSE(g.scope_id.has_value());
        // One compiled pattern per context, shared by every entry.
        if (ctx > 0) {
          if (!shared[ctx]) shared[ctx] = g.context.pattern.get();
          EXPECT_EQ(g.context.pattern.get(), shared[ctx]);
        }
      }
      // Plug-in keys have the form "plugin:<name>|<command>", and the name starts after the
      // 7-character prefix. For "plugin:event|emit" the bar is at 12, giving the name "event".
      // Keys without a bar are program commands and are counted under "".
      const size_t bar = key.find('|');
      ++keys_per_plugin[bar == std::string::npos ? "" : key.substr(7, bar - 7)];
    }
    EXPECT_EQ(entries, form.entries);
    // These counts sum to the 139 keys, six of which are program commands.
    const std::map<std::string, size_t> expected = {
        {"", 6},       {"app", 8},     {"deep-link", 1},     {"event", 4},
        {"image", 5},  {"menu", 22},   {"notification", 16}, {"opener", 2},
        {"path", 8},   {"process", 2}, {"resources", 1},     {"shell", 1},
        {"store", 14}, {"tray", 12},   {"webview", 4},       {"window", 33}};
    EXPECT_EQ(keys_per_plugin, expected);

    // Both forms have no denied entries and no command scopes. In both, program commands from the
    // local content pass without a grant.
    EXPECT_TRUE(authority.denied().empty());
    EXPECT_TRUE(authority.command_scopes().empty());
    EXPECT_FALSE(authority.program_commands_need_grant());
    EXPECT_EQ(authority.catalogues().size(), 16u);
  }
}

// Only a service host on this machine brings the development origins.
TEST(CommandAuthorityTable, DevelopmentOriginsOnlyForALoopbackService) {
  // Only these exact spellings count as loopback. A subdomain, a host ending in .localhost,
  // another 127 address, an upper-case name and the empty string do not.
  for (std::string_view domain : {"localhost", "127.0.0.1", "[::1]"}) {
    EXPECT_TRUE(grants_development_origins(domain)) << domain;
  }
  for (std::string_view domain : {"mirelhub.com", "localhost.mirelhub.com", "mirelhub.localhost",
                                  "127.0.0.2", "LOCALHOST", ""}) {
    EXPECT_FALSE(grants_development_origins(domain)) << domain;
  }
}

// Every granted plug-in command is allowed by its catalogue's default set,
// apart from the five extra window commands.
TEST_F(AuthorityTest, GrantsAgreeWithTheCatalogues) {
  // The five window commands granted beyond the window catalogue's default set. Its 28 default
  // members plus these five make the 33 window keys counted above.
  const std::vector<std::string> window_extras = {"close", "hide", "set_focus", "show",
                                                  "unminimize"};
  for (const auto& [key, list] : authority().granted()) {
    // Program commands belong to no catalogue, so only plug-in keys are checked.
    if (!key.starts_with("plugin:")) continue;
    SCOPED_TRACE(key);
    const size_t bar = key.find('|');
    const std::string plugin = key.substr(7, bar - 7);
    const std::string command = key.substr(bar + 1);
    // A plug-in with its own catalogue is found by its name. The others live under "core:" plus
    // the name, so "event" becomes "core:event".
    const std::string catalogue_key =
        authority().catalogues().contains(plugin) ? plugin : "core:" + plugin;
    const PermissionCatalogue& catalogue = authority().catalogues().at(catalogue_key);
    // Commands map to hyphenated identifiers, so emit_to is looked up as allow-emit-to.
    const std::string allow = permission_identifier("allow-", command);
    const auto& members = catalogue.default_set->members;
    const bool in_default = std::find(members.begin(), members.end(), allow) != members.end();
    const bool extra = plugin == "window" && std::find(window_extras.begin(), window_extras.end(),
                                                       command) != window_extras.end();
    // The test requires exactly one of the two to hold: the command is in the default set or is a
    // window extra, but not both.
    EXPECT_TRUE(in_default != extra);
    // Even the extras need an allowing permission in the catalogue.
    EXPECT_TRUE(catalogue.permissions.contains(allow));
  }
}

TEST_F(AuthorityTest, OpenerGlobalScope) {
  // opener is the only plug-in with a global scope, and its allow list equals the catalogue's
  // default URL scope.
  const Scope* scope = authority().global_scope("opener");
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->allow, opener_default_url_scope());
  EXPECT_TRUE(scope->deny.empty());
  EXPECT_EQ(authority().global_scope("shell"), nullptr);
  EXPECT_EQ(authority().global_scopes().size(), 1u);
}

// One call to decide. The window label is also passed as the webview label.
struct CallCase {
  std::string_view command;
  std::string_view window;
  std::string_view page;  // "" for the local content
  bool allowed;
  size_t grants;  // matching entries
};

TEST_F(AuthorityTest, CheckDecidesEveryEdgeCase) {
  // These cases run against the release authority, which has three contexts per run. A case
  // allowed with 0 grants passes without any grant entry matching.
  const CallCase cases[] = {
      // The bridge command from each of the five contexts.
      {"save_offline_draft", "main", "https://mirelhub.com/en/login", true, 1},
      {"save_offline_draft", "main", "https://mail.mirelhub.com/inbox", true, 1},
      {"save_offline_draft", "main", "https://a.b.mirelhub.com/", true, 1},
      {"save_offline_draft", "main", "", true, 1},
      // A release build grants nothing to the development origins.
      {"save_offline_draft", "main", "http://localhost:3000/drafts", false, 0},
      {"save_offline_draft", "main", "http://127.0.0.1:3000/", false, 0},
      {"plugin:store|set", "main", "http://localhost:3000/", false, 0},
      {"plugin:event|listen", "main", "http://127.0.0.1:3000/", false, 0},
      // Globs compare whole labels, case counting.
      {"save_offline_draft", "main2", "https://mirelhub.com/en/login", false, 0},
      {"save_offline_draft", "Main", "https://mirelhub.com/en/login", false, 0},
      {"save_offline_draft", "", "https://mirelhub.com/en/login", false, 0},
      // From the local content a program command needs no grant.
      {"save_offline_draft", "main2", "", true, 0},
      {"save_offline_draft", "Main", "", true, 0},
      // Origins that no pattern admits.
      {"save_offline_draft", "main", "http://mirelhub.com/en/login", false, 0},
      {"save_offline_draft", "main", "https://example.com/", false, 0},
      {"save_offline_draft", "main", "https://evilmirelhub.com/", false, 0},
      {"save_offline_draft", "main", "https://mirelhub.com.evil.example/", false, 0},
      {"save_offline_draft", "main", "https://mirelhub.com:8443/", false, 0},
      {"save_offline_draft", "main", "http://localhost:3001/", false, 0},
      {"save_offline_draft", "main", "http://localhost/", false, 0},
      {"save_offline_draft", "main", "https://localhost:3000/", false, 0},
      {"save_offline_draft", "main", "http://127.0.0.1:8080/", false, 0},
      // Queries, fragments and the bare origin still match.
      {"save_offline_draft", "main", "https://mirelhub.com/en/login?next=%2Finbox#top", true, 1},
      {"save_offline_draft", "main", "https://mirelhub.com", true, 1},
      {"save_offline_draft", "main", "https://mirelhub.com:443/x", true, 1},
      {"get_network_status", "main", "https://mail.mirelhub.com/?q=1#f", true, 1},
      // Unknown program commands: refused remotely, passed from local content
      // (the dispatcher then answers "not found").
      {"frobnicate", "main", "https://mirelhub.com/en/login", false, 0},
      {"frobnicate", "main", "", true, 0},
      // Plug-in commands always need a grant.
      {"plugin:window|set_title", "main", "", false, 0},
      {"plugin:window|set_title", "main", "https://mirelhub.com/", false, 0},
      {"plugin:tray|set_title", "main", "", true, 1},
      {"plugin:tray|set_title", "main", "https://mirelhub.com/", true, 1},
      {"plugin:window|close", "main2", "", false, 0},
      {"plugin:window|frobnicate", "main", "", false, 0},
      {"plugin:shell|execute", "main", "", false, 0},
      {"plugin:opener|open_path", "main", "https://mirelhub.com/", false, 0},
      {"plugin:event|emit", "main", "https://mirelhub.com/en/login", true, 3},
      {"plugin:event|emit", "main", "", true, 3},
      {"plugin:event|emit_to", "main", "https://mirelhub.com/", true, 2},
      {"plugin:webview|webview_size", "main", "https://mail.mirelhub.com/", true, 2},
      {"plugin:webview|print", "main", "", false, 0},
      // The channel-data fetch never needs a grant.
      {kChannelFetchCommand, "anything", "https://example.com/", true, 0},
      {kChannelFetchCommand, "main", "", true, 0},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + std::string(c.window) + " / " +
                 std::string(c.page));
    // An empty page stands for a call from the local content; any other page is a remote origin.
    const CallOrigin origin = c.page.empty() ? CallOrigin::make_local() : remote(c.page);
    // Window and webview get the same label. No grant restricts webviews, so only the window label
    // decides.
    const AccessDecision d = authority().check(c.command, c.window, c.window, origin);
    EXPECT_EQ(d.allowed, c.allowed);
    EXPECT_EQ(d.grants.size(), c.grants);
    // Every refusal uses the same text that not_allowed_text builds, and an allowed call carries
    // an empty refusal.
    EXPECT_EQ(d.refusal,
              c.allowed ? "" : "Command " + std::string(c.command) + " not allowed by ACL");
    // resolve has a value only when at least one grant matches. So calls allowed without a grant,
    // such as local program commands and the channel fetch, resolve to nothing while check still
    // allows them.
    const auto resolved = authority().resolve(c.command, c.window, c.window, origin);
    EXPECT_EQ(resolved.has_value(), c.grants > 0);
    if (resolved) {
      EXPECT_EQ(*resolved, d.grants);
    }
  }
}

TEST_F(AuthorityTest, ResolveReturnsTheMatchingEntriesInListOrder) {
  // plugin:window|close has one run, so index 0 is the local content and index 1 the service host.
  const auto& close = authority().granted().at("plugin:window|close");
  const auto from_service = authority().resolve("plugin:window|close", "main", "main",
                                                remote("https://mirelhub.com/en/login"));
  ASSERT_TRUE(from_service.has_value());
  ASSERT_EQ(from_service->size(), 1u);
  EXPECT_EQ((*from_service)[0], close[1]);

  const auto from_local =
      authority().resolve("plugin:window|close", "main", "main", CallOrigin::make_local());
  ASSERT_TRUE(from_local.has_value());
  ASSERT_EQ(from_local->size(), 1u);
  EXPECT_EQ((*from_local)[0], close[0]);

  // The webview label differs from the window label and still matches, because no grant lists
  // webviews. A subdomain page matches only context 2 of each 3-entry run, so the three emit runs
  // give entries 2, 5 and 8.
  const auto emit = authority().resolve("plugin:event|emit", "main", "webview-x",
                                        remote("https://mail.mirelhub.com/x"));
  ASSERT_TRUE(emit.has_value());
  const auto& list = authority().granted().at("plugin:event|emit");
  EXPECT_EQ(*emit, (std::vector<CommandGrant>{list[2], list[5], list[8]}));

  // Both refusal texts wrap the command verbatim, spaces included.
  EXPECT_EQ(not_found_text("frobnicate"), "Command frobnicate not found");
  EXPECT_EQ(not_allowed_text("x y"), "Command x y not allowed by ACL");
}

// A development build (the service on this machine) admits the development
// origins on port 3000 and nothing else beside the service.
TEST(CommandAuthorityDevelopment, AdmitsPort3000OfThisMachine) {
  const CommandAuthority authority = build_command_authority("localhost");
  const CallCase cases[] = {
      {"save_offline_draft", "main", "http://localhost:3000/drafts", true, 1},
      {"save_offline_draft", "main", "http://127.0.0.1:3000/", true, 1},
      {"save_offline_draft", "main", "https://localhost/en/login", true, 1},
      {"save_offline_draft", "main", "", true, 1},
      {"save_offline_draft", "main", "http://localhost:3001/", false, 0},
      {"save_offline_draft", "main", "https://localhost:3000/", false, 0},
      {"save_offline_draft", "main", "http://[::1]:3000/", false, 0},
      {"save_offline_draft", "main2", "http://localhost:3000/", false, 0},
      {"plugin:event|emit", "main", "http://localhost:3000/", true, 3},
      {"plugin:event|emit_to", "main", "http://127.0.0.1:3000/", true, 2},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + std::string(c.window) + " / " +
                 std::string(c.page));
    const CallOrigin origin = c.page.empty() ? CallOrigin::make_local() : remote(c.page);
    const AccessDecision d = authority.check(c.command, c.window, c.window, origin);
    EXPECT_EQ(d.allowed, c.allowed);
    EXPECT_EQ(d.grants.size(), c.grants);
  }
  const auto emit = authority.resolve("plugin:event|emit", "main", "webview-x",
                                      remote("http://127.0.0.1:3000/x"));
  ASSERT_TRUE(emit.has_value());
  const auto& list = authority.granted().at("plugin:event|emit");
  EXPECT_EQ(*emit, (std::vector<CommandGrant>{list[4], list[9], list[14]}));
}

// The denied table is consulted before the grants (empty in the program).
TEST(CommandAuthorityDenial, ADeniedCallHasNoGrant) {
  // Starts from the release grants and denies only the first entry of plugin:window|close, the
  // local-content one.
  GrantTable granted = default_capability_grants(kDomain);
  GrantTable denied;
  denied.emplace("plugin:window|close",
                 std::vector<CommandGrant>{granted.at("plugin:window|close")[0]});
  const CommandAuthority authority({}, std::move(granted), std::move(denied), {}, {}, false);
  // The denied local entry blocks the local call even though a grant for it exists. The remote
  // call still finds its own entry, and plugin:window|hide is untouched.
  EXPECT_FALSE(authority.resolve("plugin:window|close", "main", "main", CallOrigin::make_local()));
  EXPECT_TRUE(
      authority.resolve("plugin:window|close", "main", "main", remote("https://mirelhub.com/")));
  EXPECT_TRUE(authority.resolve("plugin:window|hide", "main", "main", CallOrigin::make_local()));
}

// The prefilter only restates what the pattern requires: it never turns away a
// page that the pattern admits.
TEST(CommandAuthorityPatterns, PrefilterFollowsThePattern) {
  // Each pattern is compiled and wrapped in a remote execution context. matches must agree with
  // the compiled pattern's own test on every page, so the prefilter never rejects a page the
  // pattern admits.
  struct Case {
    std::string_view pattern;
    std::string_view page;
    bool matches;
  };
  // The cases cover an explicit non-default port, a subdomain wildcard that needs at least one
  // label, an optional group, a named label, a port wildcard, a fixed port, and an IPv6 host whose
  // colons are backslash-escaped.
  const Case cases[] = {
      {"https://mirelhub.com/**", "https://mirelhub.com/x", true},
      {"https://mirelhub.com/**", "https://mirelhub.com:444/x", false},
      {"https://*.mirelhub.com/**", "https://a.mirelhub.com/", true},
      {"https://*.mirelhub.com/**", "https://mirelhub.com/", false},
      {"http{s}?://mirelhub.com/**", "http://mirelhub.com/", true},
      {"http{s}?://mirelhub.com/**", "https://mirelhub.com/", true},
      {"https://:sub.mirelhub.com/**", "https://x.mirelhub.com/", true},
      {"https://mirelhub.com:*/**", "https://mirelhub.com:8443/", true},
      {"http://localhost:3000/**", "http://localhost:3000/", true},
      {"http://localhost:3000/**", "http://localhost:3001/", false},
      {"http://[\\:\\:1]:3000/**", "http://[::1]:3000/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.page));
    auto compiled = kestrel::url::compile_grant_pattern(c.pattern);
    ASSERT_TRUE(compiled.ok()) << compiled.error();
    const auto context = ExecutionContext::make_remote(
        std::string(c.pattern),
        std::make_shared<const kestrel::url::UrlPattern>(std::move(*compiled)));
    EXPECT_EQ(context.matches(remote(c.page)), c.matches);
    EXPECT_EQ(context.pattern->test(*remote(c.page).url), c.matches);
    // A remote context never matches a call from the local content.
    EXPECT_FALSE(context.matches(CallOrigin::make_local()));
  }
  const CommandAuthority authority = build_command_authority(kDomain);
  // show_notification is a single-run program command, so entry 1 is the service host context and
  // entry 2 its subdomain context.
  const auto& service = authority.granted().at("show_notification");
  EXPECT_EQ(service[1].context.prefilter.scheme, "https");
  EXPECT_EQ(service[1].context.prefilter.host, "mirelhub.com");
  // The port is empty when the pattern names none. The development form's entry 3, localhost:3000,
  // records "3000".
  EXPECT_EQ(service[1].context.prefilter.port, "");
  EXPECT_EQ(service[2].context.prefilter.host_suffix, ".mirelhub.com");
  const CommandAuthority development = build_command_authority("localhost");
  EXPECT_EQ(development.granted().at("show_notification")[3].context.prefilter.port, "3000");
}

// A service host that is an IP address (a loopback test build) has no
// subdomains: its subdomain context keeps its place but admits nothing.
TEST(CommandAuthorityPatterns, IpAddressServiceHosts) {
  struct Case {
    std::string_view domain;
    std::string_view page;
  };
  for (const Case c :
       {Case{"127.0.0.1", "https://127.0.0.1/en/login"}, Case{"[::1]", "https://[::1]/en/login"}}) {
    SCOPED_TRACE(c.domain);
    const CommandAuthority authority = build_command_authority(c.domain);
    const auto& run = authority.granted().at("plugin:window|close");
    // An IP service host counts as loopback, so its runs also carry the two development contexts.
    ASSERT_EQ(run.size(), kDevelopmentContextCount);  // loopback addresses both
    // The subdomain context keeps index 2 but has no compiled pattern, so it admits no page.
    EXPECT_EQ(run[2].context.pattern, nullptr);
    const auto grants = authority.resolve("plugin:window|close", "main", "main", remote(c.page));
    ASSERT_TRUE(grants.has_value());
    ASSERT_EQ(grants->size(), 1u);
    // A page on the address itself resolves only to entry 1, the service host context.
    EXPECT_EQ((*grants)[0], run[1]);
    EXPECT_FALSE(
        authority.resolve("plugin:window|close", "main", "main", remote("https://example.com/")));
  }
  // The IPv6 host's colons come out backslash-escaped in the pattern text, the same form the
  // compiled-pattern test uses.
  EXPECT_EQ(remote_pattern_texts("[::1]")[0], "https://[\\:\\:1]/**");
}

TEST(CommandAuthorityPatterns, RemoteTextsComeFromTheServiceDomain) {
  // The texts name the host and its subdomains, and only a loopback host adds the two port-3000
  // origins. The local content has no text here, so a loopback host gives four texts for its five
  // contexts.
  EXPECT_EQ(remote_pattern_texts("example.test"),
            (std::vector<std::string>{"https://example.test/**", "https://*.example.test/**"}));
  EXPECT_EQ(remote_pattern_texts("127.0.0.1"),
            (std::vector<std::string>{"https://127.0.0.1/**", "https://*.127.0.0.1/**",
                                      "http://localhost:3000/**", "http://127.0.0.1:3000/**"}));
}

}  // namespace
}  // namespace mirel
