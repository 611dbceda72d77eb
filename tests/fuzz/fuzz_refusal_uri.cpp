// The refused-navigation URI between the web process and the UI process: any
// URL and secret survive the round trip, and arbitrary URIs parse or are
// refused without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/core/ipc_messages.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using mirel::fuzz::require;
  std::string_view text = mirel::fuzz::as_text(data, size);
  (void)kestrel::ipc::parse_refusal_uri(text);
  auto [secret, url] = mirel::fuzz::split_once(text, '\n');
  if (secret.find('?') != std::string_view::npos) return 0;
  auto parsed = kestrel::ipc::parse_refusal_uri(kestrel::ipc::refusal_uri(secret, url));
  require(parsed.has_value(), "refusal URI does not parse", text);
  require(parsed->secret == secret && parsed->url == url, "refusal URI changed its parts", text,
          parsed->url);
  return 0;
}
