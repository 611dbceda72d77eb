// The reply of list_offline_drafts straight from the store file's text: the
// compact JSON array of the payloads of every record that reads, in stored
// order. The text is read with simdjson's On-Demand reader, and string
// tokens already in the reply's escaping are copied as they stand instead of
// building records, so listing a large store costs about one pass over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// `file`: the store file's bytes, nullopt when there is none. Gives the same
// text as writing the payloads of read_draft_store_content(file), or nullopt
// for a file this reader leaves to that slower path (damaged text, whose
// readable part is salvaged there, extreme nesting, a number the fast reader
// does not take). `room`: how many bytes past the end of `file` may be read
// (kestrel::plugins::kStoreReadRoom for read_file_bytes' strings); with less
// the text is copied.
// `held`, when given, gets the most values the reader held at one time:
// it builds only a record's id, saved time and payload fields, one record at
// a time, and steps over members and elements the reply does not need
// without building them.
std::optional<std::string> draft_list_reply_from_text(std::optional<std::string_view> file,
                                                      std::size_t room = 0,
                                                      std::size_t* held = nullptr);

}  // namespace mirel
