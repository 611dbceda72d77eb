/*
 * Splits form-encoded text on '&' into name/value pairs, cuts each piece at its first '=', and
 * decodes both halves with decode_form_component.
 */
#include "framework/url/form_urlencoded.h"

#include "framework/url/character_sets-inl.h"
#include "framework/url/utf8.h"

namespace kestrel::url {
namespace {

// "+" to space, then percent-decoding, then UTF-8 decoding with replacement.
std::string decode_form_component(std::string_view bytes) {
  std::string plus_free(bytes);
  // Pluses become spaces before percent-decoding, so an encoded "%2B" still ends up as a literal
  // '+'.
  for (char& c : plus_free) {
    if (c == '+') c = ' ';
  }
  std::string decoded;
  decoded.reserve(plus_free.size());
  detail::append_percent_decoded(decoded, plus_free);
  if (detail::is_valid_utf8(decoded)) return decoded;
  return detail::utf8_with_replacement(decoded);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  // The <= lets the text after the last '&' be read; start then moves past the end.
  while (start <= input.size()) {
    size_t amp = input.find('&', start);
    if (amp == std::string_view::npos) amp = input.size();
    std::string_view sequence = input.substr(start, amp - start);
    start = amp + 1;
    // Empty pieces, as in "a&&b" or a trailing '&', add no pair; "a" without '=' gives the pair
    // ("a", "").
    if (sequence.empty()) continue;
    size_t eq = sequence.find('=');
    std::string_view name = sequence.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1);
    pairs.emplace_back(decode_form_component(name), decode_form_component(value));
  }
  return pairs;
}

}  // namespace kestrel::url
