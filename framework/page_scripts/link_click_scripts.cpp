/*
 * Builds the two link-click page scripts by splicing the hand-out protocols text into the
 * generated script text at a placeholder. A compile-time check requires exactly one placeholder in
 * each script.
 */
#include "framework/page_scripts/link_click_scripts.h"

#include "framework/base/hand_out_schemes.h"
#include "page_scripts_js.h"  // generated from the .js files of this folder

namespace kestrel {
namespace {

// Both scripts name the hand-out protocols once, by this placeholder.
constexpr std::string_view kProtocolsPlaceholder = "{{HAND_OUT_PROTOCOLS}}";

// True only when the placeholder is found and no second occurrence follows it. The static_asserts
// below make a script with zero or two placeholders fail the build.
constexpr bool holds_placeholder_once(std::string_view script) {
  const auto at = script.find(kProtocolsPlaceholder);
  return at != script.npos && script.find(kProtocolsPlaceholder, at + 1) == script.npos;
}
static_assert(holds_placeholder_once(generated::kShellLinkClickJs));
static_assert(holds_placeholder_once(generated::kOpenerLinkClickJs));

// Keeps the text before the placeholder, appends the protocols text, then appends the text after
// the placeholder.
std::string with_hand_out_protocols(std::string_view script) {
  const auto at = script.find(kProtocolsPlaceholder);
  std::string out(script.substr(0, at));
  out.append(hand_out_protocols_text());
  out.append(script.substr(at + kProtocolsPlaceholder.size()));
  return out;
}

}  // namespace

std::string shell_link_click_script() {
  return with_hand_out_protocols(generated::kShellLinkClickJs);
}
std::string opener_link_click_script() {
  return with_hand_out_protocols(generated::kOpenerLinkClickJs);
}

}  // namespace kestrel
