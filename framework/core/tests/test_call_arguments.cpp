// Reading the JSON text of a call's arguments: what reads, with which value,
// and the two failure texts.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/call_arguments.h"

namespace kestrel {
namespace {

std::string nested(int depth, bool closed = true) {
  std::string text(static_cast<size_t>(depth), '[');
  if (closed) text.append(static_cast<size_t>(depth), ']');
  return text;
}

// A lone surrogate escape reads as U+FFFD; a whole pair, an escaped
// backslash before a "u" and other escapes read as they always did.
TEST(ArgumentsText, LoneSurrogatesReadAsTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::string value;  // of member "s"
  };
  const Case cases[] = {
      {"high at the end (an emoji cut)", R"({"s":"Hi \ud83d"})", "Hi \xEF\xBF\xBD"},
      {"low alone", R"({"s":"\uDE00b"})",
       "\xEF\xBF\xBD"
       "b"},
      {"whole pair", R"({"s":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {"high, then a whole pair", R"({"s":"\ud83d\ud83d\ude00"})", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"high, then another escape", R"({"s":"\ud83d\u0041"})",
       "\xEF\xBF\xBD"
       "A"},
      {"high, then a short escape", R"({"s":"\ud83d\n"})", "\xEF\xBF\xBD\n"},
      {"escaped backslash before u", R"({"s":"\\ud83d"})", "\\ud83d"},
      {"two lone ones", R"({"s":"\udc00\ud800"})", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_arguments_text(c.text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ((*read)["s"], c.value);
  }
  auto key = read_arguments_text(R"({"\ud800":1})");
  ASSERT_TRUE(key.ok());
  EXPECT_TRUE(key->contains("\xEF\xBF\xBD"));
}

TEST(ArgumentsText, TextThatDoesNotReadGivesItsFailureText) {
  struct Case {
    const char* name;
    std::string text;
    std::string_view failure;  // empty: reads
  };
  const std::string not_json(kArgumentsNotJsonText);
  const Case cases[] = {
      {"cut short", R"({"a":)", not_json},
      {"empty", "", not_json},
      {"two values", "{} {}", not_json},
      {"a NUL inside a string", std::string("{\"a\":\"x\0y\"}", 11), not_json},
      {"a NUL after the value", std::string("{}\0", 3), not_json},
      {"malformed UTF-8", "{\"a\":\"\xFF\"}", not_json},
      {"an escape outside a string", R"({"a":\ud800})", not_json},
      {"at the bound", nested(kMaxJsonDepth), ""},
      {"one deeper", nested(kMaxJsonDepth + 1), kJsonTooDeepText},
      {"far deeper", nested(100000), kJsonTooDeepText},
      {"deep and cut short", nested(600, false), not_json},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_arguments_text(c.text);
    EXPECT_EQ(read.ok(), c.failure.empty());
    if (!read.ok()) {
      EXPECT_EQ(read.error(), c.failure);
    }
  }
}

// Only text is read; a body left unread by a failure is still the text.
TEST(ArgumentsText, CallArgumentsAreReadInPlace) {
  InvokeBody text = JsonArgumentText::of(R"({"a":[1]})");
  ASSERT_TRUE(read_call_arguments(text).ok());
  ASSERT_TRUE(std::holds_alternative<Json>(text));
  EXPECT_EQ(std::get<Json>(text), (Json{{"a", {1}}}));

  InvokeBody bytes = std::vector<uint8_t>{1, 2};
  ASSERT_TRUE(read_call_arguments(bytes).ok());
  EXPECT_TRUE(std::holds_alternative<std::vector<uint8_t>>(bytes));

  InvokeBody broken = JsonArgumentText::of("{");
  auto read = read_call_arguments(broken);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), kArgumentsNotJsonText);
  EXPECT_TRUE(std::holds_alternative<JsonArgumentText>(broken));
}

}  // namespace
}  // namespace kestrel
