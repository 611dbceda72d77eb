// The store file reader must accept exactly the texts the general JSON reader
// accepts, with the same values: a table of edge cases and many mutated texts.
#include <gtest/gtest.h>

#include <random>

#include "src/commands/store_text_reader.h"

namespace mirel {
namespace {

using kestrel::Json;

// Both readers must refuse, or both must succeed with equal values and equal dump() texts, so the
// value and its serialized form must both match.
void expect_same_as_general_reader(std::string_view text) {
  const std::optional<Json> general = kestrel::parse_json(text);
  const std::optional<Json> ours = read_store_text(text);
  // ASSERT rather than EXPECT: if only one reader gave a value, the dereferences below would not
  // be valid.
  ASSERT_EQ(ours.has_value(), general.has_value()) << "text: " << testing::PrintToString(text);
  if (general) {
    EXPECT_EQ(*ours, *general) << testing::PrintToString(text);
    EXPECT_EQ(ours->dump(), general->dump()) << testing::PrintToString(text);
  }
}

TEST(StoreTextReader, EdgeCasesAgreeWithTheGeneralReader) {
  const char* texts[] = {
      "",
      " ",
      "{}",
      "[]",
      "{\"a\":1,\"a\":2}",
      "\xEF\xBB\xBF{}",
      "\xEF\xBB{}",
      "{} x",
      "{},",
      "[1,]",
      "{\"a\":1,}",
      "[01]",
      "[-0]",
      "[-]",
      "[1.]",
      "[.5]",
      "[1e5]",
      "[1E+5]",
      "[1e-5]",
      "[1.5e]",
      "[18446744073709551615]",
      "[18446744073709551616]",
      "[-9223372036854775808]",
      "[-9223372036854775809]",
      "[1e400]",
      "[true,false,null]",
      "[tru]",
      "[nul]",
      "[True]",
      "\"\\u00e9\\ud83d\\ude00\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\ud83dx\"",
      "\"\\ud83d\\u0041\"",
      "\"\\uZZZZ\"",
      "\"\\x\"",
      "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"",
      "\"a\tb\"",
      "\"a\nb\"",
      "\"\x7f\"",
      "\"\xc3\xa9\"",
      "\"\xc3\"",
      "\"\xc0\x80\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf0\x9f\x98\x80\"",
      "\"\xe0\x80\xaf\"",
      "\"\xff\"",
      "\"unterminated",
      "\"12345678901234567890\"",
      "\"1234567\\\"89012345\"",
      "{\"drafts\": [\n  {\"id\": \"x\"}\n]}",
      "[[[[[[[[[[]]]]]]]]]]",
      "{\"\":\"\"}",
      "{\"a\" 1}",
      "{1:2}",
      "[\"a\" \"b\"]",
      " \r\n\t[ \r\n\t1 \r\n\t] \r\n\t",
      "[\f1]",
      "\"a\x01\"",
  };
  // Each table entry goes through the same check; the deep cases below are built as strings.
  for (const char* text : texts) expect_same_as_general_reader(text);
  // 300 levels: well inside the limit both readers share.
  expect_same_as_general_reader(std::string(300, '[') + std::string(300, ']'));
  // Up to 512 levels read; deeper text is refused by both, however deep.
  for (const size_t depth : {512, 513, 100000}) {
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    expect_same_as_general_reader(text);
    // Pins the store reader's own limit: agreement alone would also pass if both refused 512
    // levels. The 100000 case checks that very deep text is refused as well.
    EXPECT_EQ(read_store_text(text).has_value(), depth <= 512) << depth;
  }
  // The object adds one level around the 512 arrays, 513 in all; the readers must agree on it.
  expect_same_as_general_reader("{\"a\":" + std::string(512, '[') + std::string(512, ']') + "}");
  // The length 7 keeps the NUL byte inside the text; built from a plain C string, the text would
  // stop at it.
  expect_same_as_general_reader(std::string("[\"a\0b\"]", 7));
}

TEST(StoreTextReader, MutatedTextsAgreeWithTheGeneralReader) {
  // Shaped like a stored drafts file, with escapes, raw multi-byte text, null, booleans and
  // several number forms, as the seed for mutation.
  const std::string base =
      "{\n  \"drafts\": [\n    {\n      \"id\": \"d-1\",\n      \"payload\": {\n        \"bcc\": "
      "null,\n        \"from\": \"a@b.c\",\n        \"html_body\": \"<p>caf\xc3\xa9 \\\"q\\\" "
      "\\u00e9\\ud83d\\ude00 long text long text long</p>\",\n        \"to\": [\n          "
      "\"x\"\n        ]\n      },\n      \"saved_at\": \"2024-01-01T00:00:00.5+00:00\"\n    "
      "}\n  ],\n  \"n\": [0, -1, 2.5e3, 18446744073709551615, true, false]\n}";
  expect_same_as_general_reader(base);
  // A fixed seed gives the same 20000 mutations on every run, so any failure can be repeated.
  std::mt19937 random(12345);
  // Structure characters, digits, escape and literal letters, whitespace and high bytes, so edits
  // tend to land on the reader's decisions. The sizeof minus 1 at use leaves out the terminating
  // NUL.
  const char alphabet[] = "{}[]\",:\\u0123456789abcdefeE+-.tnl \n\x80\xc3\xa9\xed\xff";
  for (int i = 0; i < 20000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // The text is never empty: the seed is long, and at most 3 bytes are erased.
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % (sizeof alphabet - 1)];
      // 0 replaces the byte at `at`, 1 inserts before it, 2 erases it.
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
    }
    expect_same_as_general_reader(text);
    // Stops at the first disagreement so one fault does not log up to 20000 failures.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace mirel
