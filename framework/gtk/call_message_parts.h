// The parts of the page-call messages whose size the page decides, taken out
// of a message and put into one without the loop thread walking or copying
// them: the JSON text of a call's arguments, and the text of an answer.
#pragma once

#include <gio/gunixfdlist.h>
#include <glib.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <memory>

#include "framework/core/invoke.h"
#include "framework/gtk/loop_queue.h"

namespace kestrel::gtk {

// The JSON text of one call (a string part of ipc::kCallType), unread: it
// stays in the message's own bytes, held until the arguments are let go and
// then released on the loop thread. Text that is no well-formed string part
// is handed on as the empty text, which no reader takes for JSON.
JsonArgumentText unread_json_part(GVariant* part, std::weak_ptr<LoopQueue> loop);

// The answer to one call, ready to send: its parameters (ipc::kReplyType),
// laid out in full, and for a text of ipc::kAnswerInFileBytes or more the
// sealed memory file that holds it.
struct ReadyAnswer {
  std::shared_ptr<GVariant> parameters;
  std::shared_ptr<GUnixFDList> text_file;  // null when the text is in the parameters

  // A new message of the answer (floating).
  WebKitUserMessage* message() const;
};

// Builds the answer on the calling thread (a worker's, for a command's task),
// with the answer's text taken over, so that sending it costs the loop thread
// no copy.
ReadyAnswer ready_answer(uint64_t frame_id, uint64_t document_token, uint64_t call_id, Reply reply);

}  // namespace kestrel::gtk
