// The router's memo of access decisions: what it keeps and its bounds.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/access_memo.h"

namespace kestrel {
namespace {

AccessDecision refusal_of(const std::string& command) {
  return {false, {}, not_allowed_text(command)};
}

std::string key_of(const std::string& url, const std::string& command) {
  return AccessMemo::key_of(url, command, "main", "main");
}

TEST(AccessMemo, KeepsShortNamesOnlyAndFindsWhatItKept) {
  struct Case {
    size_t name_length;
    bool kept;
  };
  for (const Case c : {Case{1, true}, Case{256, true}, Case{257, false}, Case{50'000'000, false}}) {
    SCOPED_TRACE(c.name_length);
    AccessMemo memo;
    const std::string command(c.name_length, 'x');
    const std::string key = key_of("https://service.example/", command);
    memo.remember(key, command, refusal_of(command));
    EXPECT_EQ(memo.find(key).has_value(), c.kept);
    EXPECT_EQ(memo.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(memo.find(key)->refusal, "Command " + command + " not allowed by ACL");
    }
    EXPECT_LE(memo.bytes(), 2 * c.name_length + 1024);
  }
}

TEST(AccessMemo, StaysWithinItsEntryAndByteBounds) {
  AccessMemo memo;
  // Long frame URLs: the byte bound is reached long before the entry bound.
  const std::string long_url = "https://service.example/" + std::string(60'000, 'p');
  for (int i = 0; i < 100; ++i) {
    const std::string command = "c" + std::to_string(i);
    memo.remember(key_of(long_url + std::to_string(i), command), command, refusal_of(command));
    EXPECT_LE(memo.bytes(), AccessMemo::kByteLimit);
    EXPECT_GE(memo.size(), 1u) << "the newest decision is always kept";
  }
  // Many short calls: the entry bound.
  for (int i = 0; i < 1000; ++i) {
    const std::string command = "c" + std::to_string(i);
    memo.remember(key_of("https://service.example/", command), command, refusal_of(command));
    EXPECT_LE(memo.size(), AccessMemo::kEntryLimit);
  }
  // An entry larger than the whole bound is never kept.
  const std::string huge_url(AccessMemo::kByteLimit, 'u');
  memo.remember(key_of(huge_url, "c"), "c", refusal_of("c"));
  EXPECT_FALSE(memo.find(key_of(huge_url, "c")).has_value());
}

TEST(AccessMemo, KeysOfDifferentCallsDiffer) {
  // Without the lengths, "ab" + "c" and "a" + "bc" would give one key.
  EXPECT_NE(AccessMemo::key_of("ab", "c", "w", "v"), AccessMemo::key_of("a", "bc", "w", "v"));
  EXPECT_NE(AccessMemo::key_of("u", "c", "w", "v"), AccessMemo::key_of("u", "c", "v", "w"));
}

}  // namespace
}  // namespace kestrel
