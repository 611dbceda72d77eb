// The reply of list_offline_drafts straight from the store file's text: the
// compact JSON array of the payloads of every record that reads, in stored
// order. It copies the file's string tokens into the reply instead of
// building records, so listing a large store costs about one pass over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::frozen {

// `file`: the store file's bytes, nullopt when there is none. Gives the same
// text as writing the payloads of read_draft_store_content(file), or nullopt
// for a file this reader leaves to that slower path (damaged text, whose
// readable part is salvaged there, or extreme nesting).
std::optional<std::string> draft_list_reply_from_text(std::optional<std::string_view> file);

}  // namespace mirel::frozen
