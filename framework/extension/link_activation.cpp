/*
 * Judges a main-frame link activation or form submission: javascript: URLs and fragment moves
 * within the current document are let through, and any other URL goes to the policy callback,
 * whose no refuses it.
 */
#include "framework/extension/link_activation.h"

namespace kestrel::extension {
namespace {

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

bool is_javascript_url(std::string_view url) {
  // The DOM hands out serialised URLs, whose scheme is in lower case.
  return url.starts_with("javascript:");
}

}  // namespace

bool is_same_document(std::string_view current, std::string_view target) {
  // A target without a fragment loads anew even when it equals the current URL; an empty current
  // URL matches nothing.
  if (target.find('#') == std::string_view::npos) return false;
  return !current.empty() && without_fragment(current) == without_fragment(target);
}

bool refuses_main_frame_activation(std::string_view url, std::string_view main_frame_uri,
                                   bool fragment_possible, GoesAhead goes_ahead) {
  if (url.empty() || is_javascript_url(url)) return false;
  if (fragment_possible && is_same_document(main_frame_uri, url)) return false;
  return !goes_ahead(url.data(), url.size());
}

}  // namespace kestrel::extension
