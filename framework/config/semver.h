// Semantic Versioning 2.0.0: parsing, printing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/result.h"

namespace kestrel {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, in order
  std::vector<std::string> build;        // build metadata identifiers, in order

  // Parses the whole text by the grammar of Semantic Versioning 2.0.0 (no
  // leading "v", no surrounding blanks). The error names what is wrong.
  static Result<SemanticVersion> parse(std::string_view text);

  // "2.4.1", "1.0.0-alpha.1+build.5".
  std::string to_string() const;

  // Equality of every part, build metadata included.
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Precedence: the version core numerically, then a version with a pre-release
// below the same version without; pre-release identifiers compared one by
// one (numeric ones numerically and below alphanumeric ones, which compare by
// ASCII), a shorter list below a longer one it begins. Build metadata does not
// count.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace kestrel
