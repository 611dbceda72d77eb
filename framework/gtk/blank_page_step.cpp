#include "framework/gtk/blank_page_step.h"

namespace kestrel::gtk {

bool is_blank_page(std::string_view uri) { return uri.starts_with("about:"); }

BlankPageStep blank_page_step(std::optional<std::string_view> back,
                              std::optional<std::string_view> forward, std::string_view last) {
  if (last.empty()) return BlankPageStep::stay;
  if (back && *back == last) return BlankPageStep::go_back;
  if (forward && *forward == last) return BlankPageStep::go_forward;
  return BlankPageStep::load_last;
}

}  // namespace kestrel::gtk
