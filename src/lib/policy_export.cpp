// The navigation policy handed to the framework's plug point, so the web
// process decides main-frame loads with the same code as the program.
#include "framework/extension/navigation_policy.h"

#include <string_view>

#include "framework/url/url.h"
#include "src/lib/navigation_policy.h"

extern "C" bool kestrel_navigation_goes_ahead(const char* url, size_t len) {
  auto parsed = kestrel::url::parse(std::string_view(url, len));
  // An address that does not parse is not the policy's to judge.
  if (!parsed.ok()) return true;
  return mirel::navigation_goes_ahead(*parsed);
}
