// The store file's JSON reader, through simdjson: it accepts exactly what the
// general JSON reader accepts (a leading byte-order mark skipped, a repeated
// key: the later counts, lone surrogate escapes, malformed UTF-8 and nesting
// deeper than kestrel::kMaxJsonDepth refused), with the same values.
#pragma once

#include <optional>
#include <string_view>

#include "framework/base/json.h"

namespace mirel {

// The value of the whole text, or nullopt when it is not one JSON value.
// `dropped`, when given, is set when a repeated key put aside an earlier
// value.
std::optional<kestrel::Json> read_store_text(std::string_view text, bool* dropped = nullptr);

// Past a UTF-8 byte-order mark at the start of `text`, if there is one.
std::string_view without_byte_order_mark(std::string_view text);

}  // namespace mirel
