// Where a main window goes when its main frame committed an empty page
// (about:blank) that no policy could judge: back to the page it left.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel::gtk {

// about:blank and the other about: pages.
bool is_blank_page(std::string_view uri);

enum class BlankPageStep { stay, go_back, go_forward, load_last };

// `last` is the last page the main frame committed before the blank one;
// `back` and `forward` are the blank page's neighbours in the history. The
// history entry of the page left is used when it is a neighbour (the page
// may come back from the page cache); otherwise the page is loaded again.
BlankPageStep blank_page_step(std::optional<std::string_view> back,
                              std::optional<std::string_view> forward, std::string_view last);

}  // namespace kestrel::gtk
