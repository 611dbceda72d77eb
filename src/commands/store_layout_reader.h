// Reading a damaged store file by the layout our writer gives it, so that
// one bad byte costs only the member or record it stands in. The writer puts
// every top-level member on a line of its own two blanks in ("  \"key\": "),
// every record of the drafts array between a line "    {" and a line
// "    }" (strings never hold a raw line break), so those lines mark where
// one part ends and the next begins, whatever the damage between them.
//
// Each part is read on its own (salvage_store_text for a damaged one): a
// member that reads is kept, so is every record that reads. A "drafts"
// member line is known by its letters even when a quotation mark, the colon
// or a blank of it is damaged.
#pragma once

#include <optional>
#include <string_view>

#include "framework/base/json.h"

namespace mirel {

// The top-level object as far as its parts can be read, or nullopt when the
// text is not in the store layout (no member line at all).
std::optional<kestrel::Json> read_store_layout_parts(std::string_view text);

}  // namespace mirel
