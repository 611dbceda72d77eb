#include "src/commands/external_link_rule.h"

#include "framework/url/url.h"

namespace mirel {
namespace {

// No C0 control character or DEL anywhere, and no space at either end.
bool reads_as_it_stands(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

}  // namespace

bool is_external_link_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool is_allowed_external_url(std::string_view text) {
  if (!reads_as_it_stands(text)) return false;
  auto url = kestrel::url::parse(text);
  if (!url) return false;
  return is_external_link_scheme(url->scheme());
}

}  // namespace mirel
