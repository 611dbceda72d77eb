// The Semantic Versioning 2.0.0 parser on arbitrary text: a version that
// parses prints back to the same text, and precedence is a consistent order.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/config/semver.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrel::SemanticVersion;
  using mirel::fuzz::require;
  auto [first, second] = mirel::fuzz::split_once(mirel::fuzz::as_text(data, size), '\n');
  auto a = SemanticVersion::parse(first);
  if (!a) return 0;
  require(a->to_string() == first, "version prints differently", first, a->to_string());
  require(compare_precedence(*a, *a) == std::strong_ordering::equal, "version not equal to itself",
          first);
  auto b = SemanticVersion::parse(second);
  if (!b) return 0;
  auto ab = compare_precedence(*a, *b), ba = compare_precedence(*b, *a);
  require(ab == 0 ? ba == 0 : (ab < 0) == (ba > 0), "precedence is not antisymmetric", first,
          second);
  return 0;
}
