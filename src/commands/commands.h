// The six bridge commands. Each body runs as a task on a worker thread, reads
// its arguments, does its work in one go and answers the call's reply
// channel exactly once: a JSON value, or an error text as a JSON string.
#pragma once

#include "framework/core/invoke.h"

namespace mirel {

void show_notification(kestrel::CommandCall call);
void save_offline_draft(kestrel::CommandCall call);
void list_offline_drafts(kestrel::CommandCall call);
void delete_offline_draft(kestrel::CommandCall call);
void get_network_status(kestrel::ReplyChannel reply);
void open_external_url(kestrel::CommandCall call);

}  // namespace mirel
