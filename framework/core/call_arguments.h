// Reading the JSON text of a page call's arguments. The command that reads an
// argument does it in its own task; a command that reads none never looks at
// the text, so nothing a call carries makes it fail.
#pragma once

#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "framework/core/invoke.h"

namespace kestrel {

inline constexpr std::string_view kArgumentsNotJsonText = "the call's arguments are not JSON";

// The value of the arguments' text. A lone UTF-16 surrogate escape in a
// string (text cut in the middle of a pair, as in a subject cut inside an
// emoji) is read as U+FFFD, as the store's reader reads one. Fails with
// kJsonTooDeepText for JSON nested deeper than kMaxJsonDepth and with
// kArgumentsNotJsonText for text that is not one JSON value.
Result<Json> read_arguments_text(std::string_view text);

// Text arguments read into their value, in place (the text is let go); a
// value or raw bytes stay as they are. On failure, the failure text of
// read_arguments_text, and the body is left as it was.
Status read_call_arguments(InvokeBody& body);

}  // namespace kestrel
