// The store file layout on arbitrary text: text that parses as a store is
// written in the layout, and that writing reads back to the same value and
// writes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/plugins/store_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using mirel::fuzz::require;
  std::string_view text = mirel::fuzz::as_text(data, size);
  auto value = kestrel::plugins::parse_store_json(text);
  if (!value) return 0;
  std::string written = kestrel::plugins::format_store_json(*value);
  auto again = kestrel::plugins::parse_store_json(written);
  require(again.ok(), "written store does not parse", written, again ? "" : again.error());
  require(*again == *value, "written store reads differently", text, written);
  require(kestrel::plugins::format_store_json(*again) == written, "layout is not stable", written);
  require(mirel::fuzz::is_valid_utf8(written), "written store is not UTF-8", written);
  return 0;
}
