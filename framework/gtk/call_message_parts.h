// The parts of the page-call messages whose size the page decides, taken out
// of a message and put into one without the loop thread walking or copying
// them: the JSON text of a call's arguments, and the text of an answer.
#pragma once

#include <glib.h>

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

// The parameters of the answer to one call (ipc::kReplyType), with the
// answer's text taken over, built and laid out in full on the calling thread
// (a worker's, for a command's task) so that sending them costs the loop
// thread no copy. Never floating.
GVariant* reply_parameters(uint64_t frame_id, uint64_t document_token, uint64_t call_id,
                           Reply reply);

}  // namespace kestrel::gtk
