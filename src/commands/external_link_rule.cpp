#include "src/commands/external_link_rule.h"

#include "framework/url/url.h"

namespace mirel {

bool is_allowed_external_url(std::string_view text) {
  auto url = kestrel::url::parse(text);
  if (!url) return false;
  const std::string_view scheme = url->scheme();  // lower case after parsing
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace mirel
