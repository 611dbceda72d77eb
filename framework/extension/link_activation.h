// What the web process makes of a link activation or form submission that
// would load a new document in the main frame: let it go ahead, or refuse it
// before WebKit starts loading (a started main-frame load stops every request
// of the current document).
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrel::extension {

// The program's pure navigation decision (kestrel_navigation_goes_ahead).
using GoesAhead = bool (*)(const char* url, size_t len);

// True when `target` only scrolls the document at `current`: both equal up to
// the fragment and `target` carries one.
bool is_same_document(std::string_view current, std::string_view target);

// True when the activation must be refused: not a javascript: URL, not a
// same-document fragment navigation (only possible for links and GET forms,
// `fragment_possible`), and not let through by `goes_ahead`.
bool refuses_main_frame_activation(std::string_view url, std::string_view main_frame_uri,
                                   bool fragment_possible, GoesAhead goes_ahead);

}  // namespace kestrel::extension
