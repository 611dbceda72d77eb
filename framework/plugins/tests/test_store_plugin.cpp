// The store plug-in in a built application: its page commands and its state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "framework/plugins/store.h"
#include "framework/testing/temp_folder.h"
#include "framework/testing/test_app.h"

namespace kestrel::plugins {
namespace {

using testing::read_text;
using testing::TempFolder;

// GLib reads XDG_DATA_HOME once a process: set it before anything asks.
class DataHomeEnvironment : public ::testing::Environment {
 public:
  // Runs once before every test, so XDG_DATA_HOME points into a fresh temporary folder before the
  // application first resolves its data folder.
  void SetUp() override {
    home = std::make_unique<TempFolder>();
    ::setenv("XDG_DATA_HOME", home->path().c_str(), 1);
  }
  // Drops the folder, and with it the files the tests saved.
  void TearDown() override { home.reset(); }
  // Static so that data_folder can reach it without the environment object.
  static inline std::unique_ptr<TempFolder> home;
};

// Registered during static initialisation, so it is in place before any test runs; gtest takes
// ownership of the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

// Store paths given by the page are resolved under this folder, the data home joined with the test
// application's identifier.
std::string data_folder() {
  return DataHomeEnvironment::home->path() + "/" + std::string(test::kTestIdentifier);
}

class StorePluginTest : public ::testing::Test {
 protected:
  // Each test gets a fresh in-memory backend and an application with the store plug-in, so stores
  // loaded in one test do not carry over to the next.
  void SetUp() override {
    backend = std::make_shared<kestrel::testing::MemoryBackend>();
    app = test::build_test_app(Builder(backend).plugin(StoreBuilder().build()), backend);
  }

  // Calls a store command from the service's page; gives the reply's value
  // (or the error text as a JSON string) and whether it succeeded.
  std::pair<bool, Json> call(const std::string& command, Json args) {
    Reply reply = backend->call("main", "plugin:store|" + command, std::move(args),
                                std::string(test::kServicePage));
    // Dereferences the parse without checking, so every reply is expected to carry valid JSON, the
    // error text included.
    return {reply.ok, *parse_json(reply.json)};
  }

  std::shared_ptr<kestrel::testing::MemoryBackend> backend;
  test::TestApp app;
};

TEST_F(StorePluginTest, PageCommandsWorkOnALoadedStore) {
  auto [loaded, rid] =
      call("load", {{"path", "page.json"}, {"options", {{"defaults", {{"d", 1}}}}}});
  ASSERT_TRUE(loaded) << rid;
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(call("get_store", {{"path", "page.json"}}).second, rid);
  EXPECT_EQ(call("get_store", {{"path", "other.json"}}).second, nullptr);

  EXPECT_TRUE(call("set", {{"rid", rid}, {"key", "b"}, {"value", {{"x", "é\t"}}}}).first);
  EXPECT_TRUE(call("set", {{"rid", rid}, {"key", "n"}, {"value", nullptr}}).first);
  // get answers with [value, found], which tells a key stored as null ([null, true]) apart from a
  // missing one ([null, false]).
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "b"}}).second,
            Json::parse(R"([{"x": "é\t"}, true])"));
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "n"}}).second, Json::parse("[null, true]"));
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "zz"}}).second, Json::parse("[null, false]"));
  EXPECT_EQ(call("has", {{"rid", rid}, {"key", "d"}}).second, true);
  EXPECT_EQ(call("keys", {{"rid", rid}}).second, Json::parse(R"(["b", "d", "n"])"));
  EXPECT_EQ(call("length", {{"rid", rid}}).second, 3);
  // delete reports whether the key was there, so a second delete of the same key gives false.
  EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "n"}}).second, true);
  EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "n"}}).second, false);
  EXPECT_EQ(call("values", {{"rid", rid}}).second, Json::parse(R"([{"x": "é\t"}, 1])"));
  EXPECT_EQ(call("entries", {{"rid", rid}}).second,
            Json::parse(R"([["b", {"x": "é\t"}], ["d", 1]])"));

  ASSERT_TRUE(call("save", {{"rid", rid}}).first);
  // Saving writes the layout of the store file: sorted keys, a tab escaped as \t, and é written as
  // it is.
  EXPECT_EQ(read_text(data_folder() + "/page.json"),
            "{\n  \"b\": {\n    \"x\": \"é\\t\"\n  },\n  \"d\": 1\n}");

  EXPECT_TRUE(call("clear", {{"rid", rid}}).first);
  EXPECT_EQ(call("length", {{"rid", rid}}).second, 0);
  // After clear empties the store, including the default, reset brings back only the defaults;
  // reload then reads the saved file, which gives b again.
  EXPECT_TRUE(call("reset", {{"rid", rid}}).first);
  EXPECT_EQ(call("entries", {{"rid", rid}}).second, Json::parse(R"([["d", 1]])"));
  EXPECT_TRUE(call("reload", {{"rid", rid}}).first);
  EXPECT_EQ(call("keys", {{"rid", rid}}).second, Json::parse(R"(["b", "d"])"));
}

TEST_F(StorePluginTest, RefusesPathsOutsideTheDataFolderAndUnknownIds) {
  // A parent step, an absolute path and a path that climbs out after entering a folder are each
  // refused with a text error.
  for (const char* path : {"../escape.json", "/tmp/escape.json", "a/../../escape.json"}) {
    auto [ok, error] = call("load", {{"path", path}});
    EXPECT_FALSE(ok) << path;
    EXPECT_TRUE(error.is_string()) << path;
  }
  auto [ok, error] = call("get", {{"rid", 424242}, {"key", "a"}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "resource id 424242 is invalid");
  // A call with no rid is refused too.
  EXPECT_FALSE(call("set", {{"key", "a"}}).first);
}

TEST_F(StorePluginTest, NativeStateLocatesStoresInTheApplicationsDataFolder) {
  auto stores = app.handle().state<Stores>();
  ASSERT_NE(stores, nullptr);
  // path_of joins a relative name onto the same data folder that the page commands use.
  EXPECT_EQ(*stores->path_of("offline-drafts.json"), data_folder() + "/offline-drafts.json");
  ASSERT_TRUE(stores
                  ->update_locked("native.json",
                                  [](LockedStoreFile& file) -> Status {
                                    // Runs while the store file's lock is held; what is written is
                                    // saved in the store layout, as the read below checks.
                                    file.write(Json{{"drafts", Json::array()}});
                                    return {};
                                  })
                  .ok());
  EXPECT_EQ(read_text(data_folder() + "/native.json"), "{\n  \"drafts\": []\n}");
}

}  // namespace
}  // namespace kestrel::plugins
