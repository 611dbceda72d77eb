// What the salvage reader keeps of damaged store text: every member and
// element that reads, the damaged strings with U+FFFD, nothing that cannot
// be read, and nothing past the top-level object.
#include <gtest/gtest.h>

#include <string>

#include "framework/testing/nested_json.h"
#include "src/commands/store_salvage_reader.h"

namespace mirel {
namespace {

using kestrel::Json;
using kestrel::testing::nested_arrays;

constexpr const char* kFffd = "\xEF\xBF\xBD";

struct SalvageCase {
  const char* name;
  std::string text;
  std::optional<Json> kept;  // nullopt: nothing to salvage
};

TEST(StoreSalvageReader, KeepsWhatReadsAndLeavesOutWhatDoesNot) {
  const std::string fffd(kFffd);
  const SalvageCase cases[] = {
      {"whole text", R"({"a":[1,"x",{"b":null}],"c":true})",
       Json::parse(R"({"a":[1,"x",{"b":null}],"c":true})")},
      {"invalid UTF-8 byte", "{\"s\":\"caf\xe9!\",\"t\":\"ok\"}",
       Json{{"s", "caf" + fffd + "!"}, {"t", "ok"}}},
      {"invalid UTF-8 in a key", "{\"k\xff\":1}", Json{{"k" + fffd, 1}}},
      {"overlong and surrogate UTF-8", "{\"s\":\"\xc0\x80\xed\xa0\x80\"}",
       Json{{"s", fffd + fffd + fffd + fffd + fffd}}},
      {"lone high surrogate", R"({"s":"\ud800x"})", Json{{"s", fffd + "x"}}},
      {"lone low surrogate", R"({"s":"\udc00"})", Json{{"s", fffd}}},
      {"high surrogate before another escape", R"({"s":"\ud800\u0041"})", Json{{"s", fffd + "A"}}},
      {"surrogate pair", R"({"s":"\ud83d\ude00"})", Json{{"s", "\xF0\x9F\x98\x80"}}},
      {"number out of range", R"({"n":1e999,"m":-1e999,"k":[1,1e999,2],"o":1})",
       Json{{"k", {1, 2}}, {"o", 1}}},
      {"unknown escape", R"({"s":"a\qb","t":1})", Json{{"t", 1}}},
      {"unreadable key", R"({"\q":1,"t":2})", Json{{"t", 2}}},
      {"bytes after the object", "{\"a\":1}\n}garbage\xff", Json{{"a", 1}}},
      // What lies past the bound is left out; the rest of the member stays.
      {"member nested too deep",
       "{\"d\":" + std::string(600, '[') + "\"]\"" + std::string(600, ']') + ",\"a\":1}",
       Json{{"d", nested_arrays(511)}, {"a", 1}}},
      {"cut short in an array", R"({"a":1,"list":[{"id":1},{"id":2},{"id":)",
       Json{{"a", 1}, {"list", {{{"id", 1}}, {{"id", 2}}}}}},
      {"cut short in an object", R"({"a":1,"o":{"b":2,"c":)", Json{{"a", 1}}},
      {"stray byte between members", R"({"a":1,"b":2 x "c":3})", Json{{"a", 1}, {"b", 2}}},
      {"later key counts", R"({"a":1,"a":2})", Json{{"a", 2}}},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", Json{{"a", 1}}},
      {"not an object", "[1,2]", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Json> salvaged = salvage_store_text(c.text);
    ASSERT_EQ(salvaged.has_value(), c.kept.has_value());
    if (c.kept) {
      EXPECT_EQ(*salvaged, *c.kept) << salvaged->dump();
    }
  }
}

TEST(StoreSalvageReader, DeepTextCostsNoStack) {
  // Far deeper than any stack would hold if each level were a call; closed
  // and unclosed.
  for (const bool closed : {true, false}) {
    std::string text = "{\"d\":" + std::string(1'000'000, '[');
    if (closed) text += std::string(1'000'000, ']') + ",\"a\":1}";
    const std::optional<Json> salvaged = salvage_store_text(text);
    ASSERT_TRUE(salvaged.has_value());
    Json expected = {{"d", nested_arrays(511)}};
    if (closed) expected["a"] = 1;
    EXPECT_EQ(*salvaged, expected);
  }
}

}  // namespace
}  // namespace mirel
