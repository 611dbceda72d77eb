/*
 * Checks the permission catalogues that build_catalogue_map assembles: their keys, permission
 * counts, default sets and identifier rules. The map is built once for the suite and read through
 * at(). Plug-in catalogues hold allow- and deny- permissions that each name one command. The
 * "core" umbrella has no permissions, and its default set names the other core catalogues' default
 * sets. opener's allow-default-urls carries a URL scope instead of a command.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

using namespace kestrel;  // the context's types are the framework's

using Members = std::vector<std::string>;

class CatalogueMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { map_ = new CatalogueMap(build_catalogue_map()); }
  static void TearDownTestSuite() { delete map_; }
  // The key must be present, because the result of find is used directly.
  static const PermissionCatalogue& at(std::string_view key) { return map_->find(key)->second; }
  static CatalogueMap* map_;
};
CatalogueMap* CatalogueMapTest::map_ = nullptr;

// Expected figures for one catalogue: its permission count, its default-set size, and its first
// and last default members.
struct CatalogueCounts {
  std::string_view key;
  size_t permissions;
  size_t default_members;
  std::string_view first_member;
  std::string_view last_member;
};

// Rows follow the map's key order, so the test can walk both side by side. Most counts are even
// because each allowing permission has a denying twin. opener's 7 are three pairs plus
// allow-default-urls.
constexpr CatalogueCounts kCounts[] = {
    {"core", 0, 9, "core:path:default", "core:tray:default"},
    {"core:app", 30, 8, "allow-version", "allow-supports-multiple-windows"},
    {"core:event", 8, 4, "allow-listen", "allow-emit-to"},
    {"core:image", 10, 5, "allow-new", "allow-size"},
    {"core:menu", 44, 22, "allow-new", "allow-set-icon"},
    {"core:path", 16, 8, "allow-resolve-directory", "allow-is-absolute"},
    {"core:resources", 2, 1, "allow-close", "allow-close"},
    {"core:tray", 24, 12, "allow-new", "allow-set-show-menu-on-left-click"},
    {"core:webview", 36, 4, "allow-get-all-webviews", "allow-internal-toggle-devtools"},
    {"core:window", 156, 28, "allow-get-all-windows", "allow-internal-toggle-maximize"},
    {"deep-link", 8, 1, "allow-get-current", "allow-get-current"},
    {"notification", 32, 16, "allow-is-permission-granted", "allow-permission-state"},
    {"opener", 7, 3, "allow-open-url", "allow-default-urls"},
    {"process", 4, 2, "allow-exit", "allow-restart"},
    {"shell", 10, 1, "allow-open", "allow-open"},
    {"store", 28, 14, "allow-load", "allow-save"},
};

TEST_F(CatalogueMapTest, KeysCountsAndDefaultSetEnds) {
  ASSERT_EQ(map_->size(), std::size(kCounts));
  size_t total = 0;
  auto it = map_->begin();
  for (const CatalogueCounts& want : kCounts) {
    SCOPED_TRACE(want.key);
    ASSERT_EQ(it->first, want.key);  // map order: "core" before "core:app"
    const PermissionCatalogue& c = it->second;
    EXPECT_EQ(c.permissions.size(), want.permissions);
    ASSERT_TRUE(c.default_set.has_value());
    EXPECT_EQ(c.default_set->identifier, "default");
    EXPECT_EQ(c.default_set->description, "");
    ASSERT_EQ(c.default_set->members.size(), want.default_members);
    EXPECT_EQ(c.default_set->members.front(), want.first_member);
    EXPECT_EQ(c.default_set->members.back(), want.last_member);
    EXPECT_TRUE(c.permission_sets.empty());
    EXPECT_FALSE(c.global_scope_schema.has_value());
    total += c.permissions.size();
    ++it;
  }
  // The sixteen permission counts sum to 415: 0 + 30 + 8 + … + 28.
  EXPECT_EQ(total, 415u);
}

// Default members keep their listed order, not sorted order. For example, in core:event
// allow-unlisten comes before allow-emit.
TEST_F(CatalogueMapTest, DefaultSetsKeepTheirOwnOrder) {
  struct Case {
    std::string_view key;
    Members members;
  };
  const Case cases[] = {
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-framework-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:path",
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"process", {"allow-exit", "allow-restart"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(c.key).default_set->members, c.members) << c.key;
  }
}

// Every member of a plug-in's default set names an allowing permission of the
// same catalogue; the umbrella's members name the other default sets.
TEST_F(CatalogueMapTest, DefaultSetMembersResolve) {
  for (const auto& [key, catalogue] : *map_) {
    for (const std::string& member : catalogue.default_set->members) {
      SCOPED_TRACE(key + " / " + member);
      if (key == "core") {
        // An umbrella member such as "core:path:default" splits at its last colon into the
        // catalogue key "core:path" and the suffix ":default".
        const std::string target = member.substr(0, member.rfind(':'));
        ASSERT_TRUE(map_->contains(target));
        EXPECT_EQ(member.substr(member.rfind(':')), ":default");
        continue;
      }
      const auto p = catalogue.permissions.find(member);
      ASSERT_NE(p, catalogue.permissions.end());
      EXPECT_TRUE(member.starts_with("allow-"));
      // A default member may only allow; it lists no denied commands.
      EXPECT_TRUE(p->second.denied_commands.empty());
    }
  }
}

// The identifier rule, checked on every permission of every catalogue.
TEST_F(CatalogueMapTest, EveryPermissionFollowsTheRule) {
  for (const auto& [key, catalogue] : *map_) {
    // Set at the first deny- identifier; any allow- identifier met after that fails the check.
    bool seen_deny = false;
    for (const auto& [id, p] : catalogue.permissions) {
      SCOPED_TRACE(key + " / " + id);
      EXPECT_EQ(p.identifier, id);
      // None of these optional fields is set on any permission.
      EXPECT_FALSE(p.version || p.description || p.scope_deny || p.platforms);
      // Identifiers use hyphens only. Underscored command names appear only inside the command
      // lists.
      EXPECT_EQ(id.find('_'), std::string::npos);
      const bool allow = id.starts_with("allow-");
      EXPECT_TRUE(allow || id.starts_with("deny-"));
      EXPECT_FALSE(allow && seen_deny) << "an allow- permission after a deny- one";
      seen_deny = seen_deny || !allow;
      // allow-default-urls grants no command and has no deny twin; its scope is checked in the
      // last test.
      if (id == "allow-default-urls") continue;
      EXPECT_FALSE(p.scope_allow.has_value());
      const std::vector<std::string>& listed = allow ? p.allowed_commands : p.denied_commands;
      const std::vector<std::string>& other = allow ? p.denied_commands : p.allowed_commands;
      // Every other permission names exactly one command, in the list that matches its prefix, and
      // its identifier is derived from that command.
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_TRUE(other.empty());
      EXPECT_EQ(permission_identifier(allow ? "allow-" : "deny-", listed[0]), id);
      // Each allowing permission has its denying twin.
      if (allow) {
        // "allow-" is six characters long, so "allow-emit-to" requires "deny-emit-to".
        EXPECT_TRUE(catalogue.permissions.contains("deny-" + id.substr(6)));
      }
    }
  }
}

TEST_F(CatalogueMapTest, NearNamesAndLookups) {
  const auto& event = at("core:event").permissions;
  // allow-emit and allow-emit-to sit next to each other in map order, because one is a prefix of
  // the other, and lookups must tell them apart.
  auto emit = event.find("allow-emit");
  ASSERT_NE(emit, event.end());
  EXPECT_EQ(std::next(emit)->first, "allow-emit-to");
  EXPECT_EQ(event.at("allow-emit-to").allowed_commands, Members{"emit_to"});
  EXPECT_EQ(event.at("deny-emit-to").denied_commands, Members{"emit_to"});

  struct Lookup {
    std::string_view catalogue;
    std::string_view id;
    bool found;
  };
  // Underscored identifiers are not found. The core umbrella has no permissions, and opener's URL
  // permission has no deny twin.
  const Lookup lookups[] = {
      {"core", "allow-version", false},
      {"core:tray", "allow-get-by-id", true},
      {"core:tray", "allow-get_by_id", false},
      {"notification", "allow-register_action_types", false},
      {"core:menu", "allow-remove-at", true},
      {"core:menu", "allow-set-as-windows-menu-for-nsapp", true},
      {"core:window", "allow-set-focusable", true},
      {"core:webview", "allow-create-webview-window", true},
      {"store", "allow-get-store", true},
      {"opener", "deny-default-urls", false},
  };
  for (const Lookup& l : lookups) {
    EXPECT_EQ(at(l.catalogue).permissions.contains(l.id), l.found) << l.catalogue << " " << l.id;
  }
  // Hyphenated identifiers map back to underscored commands, so allow-framework-version allows
  // framework_version.
  EXPECT_EQ(at("core:resources").permissions.at("allow-close").allowed_commands, Members{"close"});
  EXPECT_EQ(at("store").permissions.at("allow-get").allowed_commands, Members{"get"});
  EXPECT_EQ(at("core:app").permissions.at("allow-framework-version").allowed_commands,
            Members{"framework_version"});
}

TEST_F(CatalogueMapTest, OpenerDefaultUrlsCarriesTheUrlScope) {
  const Permission& urls = at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty());
  EXPECT_TRUE(urls.denied_commands.empty());
  EXPECT_FALSE(urls.scope_deny.has_value());
  ASSERT_TRUE(urls.scope_allow.has_value());
  // The scope is a list of JSON objects, each with one "url" glob, in this order.
  std::vector<kestrel::Json> expected;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    expected.push_back(kestrel::Json::object({{"url", url}}));
  }
  EXPECT_EQ(*urls.scope_allow, expected);
  EXPECT_EQ(opener_default_url_scope(), expected);
  // allow-default-urls sorts first among opener's permissions, ahead of allow-open-url.
  EXPECT_EQ(at("opener").permissions.begin()->first, "allow-default-urls");
}

}  // namespace
}  // namespace mirel
