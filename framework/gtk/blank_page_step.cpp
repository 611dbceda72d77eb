/*
 * Picks a window's next step after an empty or refused page, and limits returns to a few within a
 * short time.
 */
#include "framework/gtk/blank_page_step.h"

namespace kestrel::gtk {

bool is_blank_page(std::string_view uri) { return uri.starts_with("about:"); }

BlankPageStep blank_page_step(std::optional<std::string_view> back,
                              std::optional<std::string_view> forward, std::string_view last,
                              bool leaving_page, bool may_return, bool from_error_page) {
  if (last.empty()) return leaving_page ? BlankPageStep::show_error : BlankPageStep::stay;
  if (!may_return) return BlankPageStep::show_error;
  if (from_error_page) return BlankPageStep::load_last;
  if (back && *back == last) return BlankPageStep::go_back;
  if (forward && *forward == last) return BlankPageStep::go_forward;
  return BlankPageStep::load_last;
}

bool RecentReturns::take(Clock::time_point now) {
  while (!made_.empty() && now - made_.front() >= kWithin) made_.pop_front();
  if (made_.size() >= kMost) return false;
  made_.push_back(now);
  return true;
}

}  // namespace kestrel::gtk
