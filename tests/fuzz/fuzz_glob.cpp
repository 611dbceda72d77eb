// Label globs on arbitrary text: the first line is the pattern, the other
// lines are labels. Must not crash or take more than linear-times-pattern
// time (the fuzzer's timeout catches exponential backtracking).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/url/glob.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> lines =
      mirel::fuzz::split_all(mirel::fuzz::as_text(data, size), '\n');
  auto glob = kestrel::url::Glob::compile(lines[0]);
  if (!glob) return 0;
  for (size_t i = 1; i < lines.size(); ++i) (void)glob->matches(lines[i]);
  // A pattern without special characters matches exactly itself.
  if (lines[0].find_first_of("*?[\\") == std::string_view::npos &&
      mirel::fuzz::is_valid_utf8(lines[0])) {
    mirel::fuzz::require(glob->matches(lines[0]), "literal pattern does not match itself",
                         lines[0]);
  }
  return 0;
}
