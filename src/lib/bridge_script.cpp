#include "src/lib/bridge_script.h"

#include "framework/page_scripts/global_api_scripts.h"

#include "bridge_js.h"  // generated from bridge.js

namespace mirel {
namespace {

// The script reads the framework's global API object by name; keep the text
// in step with the framework.
static_assert(kestrel::kGlobalApiObject == "__KESTREL__");

// bridge.js, with one placeholder for the default notification title.
// Installation is tried at document start and then every 100 ms, at most 50
// times, in case the global API object is not there yet.
constexpr std::string_view kTitlePlaceholder = "{{PRODUCT_NAME}}";
constexpr size_t kTitleAt = generated::kBridgeJs.find(kTitlePlaceholder);
static_assert(kTitleAt != std::string_view::npos &&
                  generated::kBridgeJs.find(kTitlePlaceholder, kTitleAt + 1) ==
                      std::string_view::npos,
              "bridge.js holds the title placeholder exactly once");

// The fixed text around the placeholder.
constexpr std::string_view kBeforeTitle = generated::kBridgeJs.substr(0, kTitleAt);
constexpr std::string_view kAfterTitle =
    generated::kBridgeJs.substr(kTitleAt + kTitlePlaceholder.size());

}  // namespace

std::string bridge_script(std::string_view product_name) {
  std::string out;
  out.reserve(kBeforeTitle.size() + product_name.size() + kAfterTitle.size());
  out.append(kBeforeTitle).append(product_name).append(kAfterTitle);
  return out;
}

}  // namespace mirel
