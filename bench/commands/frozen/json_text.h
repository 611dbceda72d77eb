// Compact JSON text of strings, as the replies write them: only the quotation
// mark, the backslash and the control characters are escaped; everything
// else (the solidus, U+007F, non-ASCII) goes out as UTF-8. A byte that is not
// part of well-formed UTF-8 is written as U+FFFD so the text stays JSON.
#pragma once

#include <string>
#include <string_view>

namespace mirel::frozen {

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

// The quoted JSON string of `text`.
std::string json_string_text(std::string_view text);

}  // namespace mirel::frozen
