// application/x-www-form-urlencoded parsing on arbitrary bytes: every name
// and value comes out as valid UTF-8, one pair per non-empty "&" sequence at
// most.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/url/form_urlencoded.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = mirel::fuzz::as_text(data, size);
  auto pairs = kestrel::url::parse_form_urlencoded(text);
  size_t sequences = 0;
  for (std::string_view part : mirel::fuzz::split_all(text, '&')) sequences += !part.empty();
  mirel::fuzz::require(pairs.size() <= sequences, "more pairs than sequences", text);
  for (const auto& [name, value] : pairs) {
    mirel::fuzz::require(mirel::fuzz::is_valid_utf8(name), "name is not UTF-8", text, name);
    mirel::fuzz::require(mirel::fuzz::is_valid_utf8(value), "value is not UTF-8", text, value);
  }
  return 0;
}
