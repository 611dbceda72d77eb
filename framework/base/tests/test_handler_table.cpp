// The lookup of name -> handler tables: whole, case-sensitive names only.
#include "framework/base/handler_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrel {
namespace {

using Handler = int (*)();

constexpr NamedHandler<Handler> kTable[] = {
    {"emit", [] { return 1; }},
    {"emit_to", [] { return 2; }},
    {"", [] { return 3; }},
    {"GetLayout", [] { return 4; }},
};
static_assert(names_are_unique(kTable));

constexpr NamedHandler<Handler> kTwice[] = {
    {"emit", [] { return 1; }},
    {"listen", [] { return 2; }},
    {"emit", [] { return 3; }},
};
static_assert(!names_are_unique(kTwice));

// Usable where the tables are: in constant expressions.
static_assert(find_handler<kTable>("emit_to") == &kTable[1].handler);
static_assert(find_handler<kTable>("unknown") == nullptr);

TEST(HandlerTable, FindsTheHandlerOfTheWholeNameOnly) {
  struct Case {
    std::string_view name;
    int handler;  // 0: none
  };
  using namespace std::string_view_literals;
  for (const Case c : {
           Case{"emit", 1},
           Case{"emit_to", 2},
           Case{"", 3},
           Case{"GetLayout", 4},
           Case{"emi", 0},          // a prefix of a name
           Case{"emit_", 0},        // between two names
           Case{"emit_to_all", 0},  // a name with more after it
           Case{"Emit", 0},         // case differs
           Case{"getlayout", 0},
           Case{"emit\0_to"sv, 0},  // bytes after a NUL count
           Case{"emit\0"sv, 0},
       }) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.name)));
    const Handler* handler = find_handler<kTable>(c.name);
    if (c.handler == 0) {
      EXPECT_EQ(handler, nullptr);
    } else {
      ASSERT_NE(handler, nullptr);
      EXPECT_EQ((*handler)(), c.handler);
    }
  }
}

}  // namespace
}  // namespace kestrel
