// The pattern-string parser of the URL Pattern standard: turns one
// component's pattern text into parts, and parts back into a normalised
// pattern string or into the regular expression (ECMAScript syntax) that
// matches the component.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/result.h"

namespace kestrel::url::pattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // fixed text or regexp text; empty for the wildcards
  Modifier modifier = Modifier::none;
  std::string name, prefix, suffix;
};

// Per-component options: the segment delimiter and the prefix that a group
// may absorb ("/" for pathnames, "." as delimiter for hostnames).
struct Options {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignore_case = false;
};

Options default_options();
Options hostname_options();
Options pathname_options();

// Canonicalises a piece of fixed text of the component (the URL parser's view
// of it); fails for text that the component cannot hold.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode);

struct GeneratedRegexp {
  std::string source;  // ECMAScript ("v" flag) syntax, anchored with ^ and $
  std::vector<std::string> names;
};
GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const Options& options);

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);

}  // namespace kestrel::url::pattern
