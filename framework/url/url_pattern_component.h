// One compiled URL Pattern component and the steps that build patterns from
// component dictionaries and constructor strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/result.h"
#include "framework/url/url_pattern.h"
#include "framework/url/url_pattern_parts.h"
#include "framework/url/url_pattern_regexp.h"

namespace kestrel::url::pattern {

struct Component {
  std::string pattern;  // normalised pattern string
  Regexp regexp;
  std::vector<std::string> names;
  bool has_regexp_groups = false;
};

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const Options& options);

// True when the protocol component matches one of the special schemes.
bool matches_special_scheme(const Component& protocol);

// Whether the dictionary holds pattern texts or URL component texts.
enum class InitType { pattern, url };

// Fills in components from the base URL and canonicalises (for URL input) or
// keeps (for patterns) the given ones. For URL input every component starts
// out as "", for patterns as missing.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type);

Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace kestrel::url::pattern
