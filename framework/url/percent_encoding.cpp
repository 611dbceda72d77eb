#include "framework/url/percent_encoding.h"

#include "framework/url/character_sets-inl.h"

namespace kestrel::url {

std::string percent_encode_unreserved(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  detail::append_percent_encoded(out, bytes, detail::kUnreservedComplement);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  detail::append_percent_decoded(out, input);
  return out;
}

}  // namespace kestrel::url
