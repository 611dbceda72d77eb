/*
 * Compiles one component pattern string: its parts are parsed with the component's encoding
 * callback, turned into an anchored regular expression, and written back as the normalised pattern
 * string, so each Component keeps its text, regexp and group names together.
 */
#include "framework/url/url_pattern_component.h"

#include "framework/url/url_pattern_canonicalize.h"

namespace kestrel::url::pattern {

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts.ok()) return fail(parts.error());
  GeneratedRegexp generated = generate_regexp(*parts, options);
  auto regexp = Regexp::compile(generated.source, options.ignore_case);
  if (!regexp.ok()) return fail(regexp.error());
  bool has_regexp_groups = false;
  for (const Part& p : *parts)
    if (p.type == PartType::regexp) has_regexp_groups = true;
  return Component{generate_pattern_string(*parts, options), std::move(*regexp),
                   std::move(generated.names), has_regexp_groups};
}

bool matches_special_scheme(const Component& protocol) {
  // Each scheme name is tested against the compiled regexp, so "http{s}?" or "*" count as special.
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"})
    if (protocol.regexp.match(scheme)) return true;
  return false;
}

}  // namespace kestrel::url::pattern
