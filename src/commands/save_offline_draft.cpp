/*
 * Saves a draft that the page sends. It reads the payload argument, settles on its id and builds a
 * record stamped with the current time. It hands that record to the draft store and answers with
 * the id as JSON text.
 */
#include "framework/base/json.h"
#include "src/commands/command_args.h"
#include "src/commands/commands.h"
#include "src/commands/draft_id.h"
#include "src/commands/draft_store.h"
#include "src/commands/saved_at_clock.h"

namespace mirel {
namespace {
constexpr std::string_view kCommand = "save_offline_draft";
}  // namespace

void save_offline_draft(kestrel::CommandCall call) {
  kestrel::AppHandle app = read_app_handle_arg(call);
  auto payload = read_draft_payload_arg(call, kCommand, "payload");
  if (!payload) return call.reply.reject(payload.error());

  // The page's id when it gave a non-empty one (used as sent), else a new one.
  std::string id;
  if (payload->id && !payload->id->empty()) {
    id = *payload->id;
  } else {
    auto generated = new_draft_id();
    if (!generated) return call.reply.reject(generated.error());
    id = std::move(generated).value();
  }

  auto stores = draft_stores_of(app);
  // The saved-at time is taken inside the callback given to put_draft_in_store, not before the
  // store is reached, and the record and its payload share that one text.
  kestrel::Status saved = put_draft_in_store(*stores, [&] {
    std::string saved_at = current_saved_at();
    OfflineDraftRecord record;
    record.id = id;
    record.saved_at = saved_at;
    record.payload = std::move(payload).value();
    // The stored payload's id and saved_at are overwritten to match the record's own fields,
    // whatever the page sent in them.
    record.payload.id = id;
    record.payload.saved_at = std::move(saved_at);
    return record;
  });
  if (!saved) return call.reply.reject(saved.error());
  call.reply.respond(kestrel::Reply::success_text(kestrel::to_json_text(id)));
}

}  // namespace mirel
