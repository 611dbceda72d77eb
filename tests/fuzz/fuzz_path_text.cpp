// The lexical path operations of the path plug-in on arbitrary text (lines
// are the parts of join and resolve). Properties: normalising is idempotent,
// keeps absoluteness and leaves no "." or ".." behind an absolute root or
// "//" anywhere.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/path_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace pt = kestrel::path_text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using mirel::fuzz::require;
  std::string_view text = mirel::fuzz::as_text(data, size);
  std::vector<std::string> parts;
  for (std::string_view line : mirel::fuzz::split_all(text, '\n')) parts.emplace_back(line);

  for (const std::string& path : parts) {
    std::string normal = pt::normalize(path);
    require(pt::normalize(normal) == normal, "normalize is not idempotent", path, normal);
    require(pt::is_absolute(normal) == pt::is_absolute(path), "normalize changed absoluteness",
            path, normal);
    require(normal.find("//") == std::string::npos, "normalize left //", path, normal);
    if (pt::is_absolute(normal)) {
      require(!normal.starts_with("/../") && normal != "/..", "normalize left /..", path, normal);
    }
    (void)pt::dirname(path);
    (void)pt::basename(path);
    (void)pt::basename(path, parts.back());
    (void)pt::extname(path);
  }
  std::string joined = pt::join(parts);
  require(pt::normalize(joined) == joined, "join is not normalized", text, joined);
  std::string resolved = pt::resolve(parts[0], parts);
  require(pt::normalize(resolved) == resolved, "resolve is not normalized", text, resolved);
  return 0;
}
