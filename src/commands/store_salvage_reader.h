// Reading what can still be read of a damaged store file, so that one bad
// byte does not hide every draft. Used only for text that is not valid JSON
// (or nests too deep); valid text goes through read_store_text.
//
//  - invalid UTF-8 and lone surrogate escapes in strings become U+FFFD;
//  - a member or element that cannot be read (a number out of range, an
//    unknown escape, nesting deeper than kestrel::kMaxJsonDepth) is left out;
//  - where the text stops being JSON (cut short, a stray byte), reading ends:
//    the members and elements read so far stay, and of the values left open
//    there the arrays keep what they hold, the objects other than the top
//    one are left out (a record cut short is not passed off as whole);
//  - bytes after the top-level object are ignored.
#pragma once

#include <optional>
#include <string_view>

#include "framework/base/json.h"

namespace mirel {

// The top-level object as far as it can be read, or nullopt when the text
// does not start with one.
std::optional<kestrel::Json> salvage_store_text(std::string_view text);

}  // namespace mirel
