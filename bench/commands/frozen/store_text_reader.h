// A JSON reader for the store file, built for its shape: a few large string
// values (mail bodies). It scans strings in whole words instead of byte by
// byte and accepts exactly what the general JSON reader accepts (a leading
// byte-order mark skipped, a repeated key: the later counts, lone surrogate
// escapes, malformed UTF-8 and nesting deeper than kestrel::kMaxJsonDepth
// refused), with the same values.
#pragma once

#include <optional>
#include <string_view>

#include "framework/base/json.h"

namespace mirel::frozen {

// The value of the whole text, or nullopt when it is not one JSON value.
std::optional<kestrel::Json> read_store_text(std::string_view text);

}  // namespace mirel::frozen
