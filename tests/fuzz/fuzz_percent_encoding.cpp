// Percent-encoding on arbitrary bytes: the encoding holds only unreserved
// bytes and "%XX" (upper-case hex), and decoding it gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/url/percent_encoding.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Matches the RFC 3986 unreserved set (ASCII letters, digits and - . _ ~); any other byte in the
// encoding must be part of an escape.
bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Lower-case a to f are rejected, so an encoder that emits %2f would fail the escape check.
bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using mirel::fuzz::require;
  std::string_view bytes = mirel::fuzz::as_text(data, size);

  std::string encoded = kestrel::url::percent_encode_unreserved(bytes);
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      // An escape needs two bytes after the percent sign: for "%2F" at i = 0, i + 2 = 2 is below
      // the size 3.
      require(
          i + 2 < encoded.size() && is_upper_hex(encoded[i + 1]) && is_upper_hex(encoded[i + 2]),
          "bad escape", bytes, encoded);
      i += 2;
    } else {
      require(is_unreserved(encoded[i]), "reserved byte left unencoded", bytes, encoded);
    }
  }
  require(kestrel::url::percent_decode(encoded) == bytes, "decode(encode(x)) != x", bytes, encoded);

  // The raw input is decoded as well, which also tests stray and malformed percent signs.
  std::string decoded = kestrel::url::percent_decode(bytes);
  require(decoded.size() <= bytes.size(), "decoding grew the text", bytes, decoded);
  return 0;
}
