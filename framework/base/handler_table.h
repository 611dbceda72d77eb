// Constant tables that map a command, method or message name to its handler,
// and their one lookup. A table is a constexpr array of NamedHandler next to
// its handlers; names match exactly (case-sensitive, the whole name).
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace kestrel {

template <typename Handler>
struct NamedHandler {
  std::string_view name;
  Handler handler;
};

// The handler of `name` in `table`, or nullptr when the table has none.
// The table is a template argument so that every comparison is with a name
// known to the compiler: as fast as a hand-written chain of comparisons.
template <const auto& table>
constexpr auto find_handler(std::string_view name) {
  using Handler = decltype(table[0].handler);
  return [name]<std::size_t... I>(std::index_sequence<I...>) {
    const Handler* found = nullptr;
    (void)(((table[I].name == name) && (found = &table[I].handler, true)) || ...);
    return found;
  }
  (std::make_index_sequence<std::size(table)>{});
}

// For a static_assert beside each table: a name listed twice would leave its
// second handler unreachable.
template <typename Handler, std::size_t N>
constexpr bool names_are_unique(const NamedHandler<Handler> (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (table[i].name == table[j].name) return false;
    }
  }
  return true;
}

}  // namespace kestrel
