// Where a main window goes when its main frame committed an empty page
// (about:blank) that no policy could judge, or a document whose load WebKit
// then refused to go on with: back to the page it left.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string_view>

namespace kestrel::gtk {

// about:blank and the other about: pages.
bool is_blank_page(std::string_view uri);

enum class BlankPageStep { stay, go_back, go_forward, load_last, show_error };

// `last` is the last page the main frame committed before the one it must
// leave; `back` and `forward` are that one's neighbours in the history. The
// history entry of the page left is used when it is a neighbour (the page
// may come back from the page cache); otherwise the page is loaded again.
// Without a page to go to, the window shows its error page when it must
// leave a page of its own (`leaving_page`), and stays on an empty one
// otherwise. When no return is left (`may_return`), it shows its error page.
// The error page's Retry sends the window to an empty page (the page's own
// address is the failed one only for WebKit); coming `from_error_page`, the
// page is loaded anew, since its history entry may hold the refused answer.
BlankPageStep blank_page_step(std::optional<std::string_view> back,
                              std::optional<std::string_view> forward, std::string_view last,
                              bool leaving_page, bool may_return, bool from_error_page);

// The returns a window makes in a short time. A page that sends the window
// to an empty page whenever it has loaded would be loaded for ever: after a
// few returns in a short time the window returns no more.
class RecentReturns {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMost = 3;
  static constexpr Clock::duration kWithin = std::chrono::seconds(10);

  // Whether one more return may be made at `now`; counts it when it may.
  bool take(Clock::time_point now);

 private:
  std::deque<Clock::time_point> made_;  // oldest first
};

}  // namespace kestrel::gtk
