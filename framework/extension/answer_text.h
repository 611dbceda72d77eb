// The text of an answer from the UI process (ipc::kReplyMessage): in its text
// part, or, for a large one, in the sealed memory file the message carries.
#pragma once

#include <glib.h>
#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace kestrel::extension {

// The answer's text, as long as `reply`, `text_part` (the message's string
// part) and `file_text` live: a text read from the file is kept in
// `file_text`. A file that cannot be read gives the empty text, which the
// page side takes for an answer that is not JSON.
const char* answer_text(WebKitUserMessage* reply, GVariant* text_part, std::string& file_text);

}  // namespace kestrel::extension
