// The navigation policy of the framework's own tests: main-frame loads go
// ahead on the loopback test servers, the local content and about:/data:,
// except paths holding "/refuse"; everything else (foreign hosts, mailto:,
// tel:) is refused.
#include <string_view>

#include "framework/extension/navigation_policy.h"

extern "C" bool kestrel_navigation_goes_ahead(const char* url, size_t len) {
  std::string_view text(url, len);
  bool known = text.starts_with("http://127.0.0.1:") || text.starts_with("kestrel://") ||
               text.starts_with("about:") || text.starts_with("data:");
  return known && text.find("/refuse") == std::string_view::npos;
}
