/*
 * Removes the offline drafts stored under the required "id" argument and answers with null or the
 * failure text, reading the arguments before touching the store.
 */
#include "src/commands/command_args.h"
#include "src/commands/commands.h"
#include "src/commands/draft_store.h"

namespace mirel {
namespace {
constexpr std::string_view kCommand = "delete_offline_draft";
}  // namespace

void delete_offline_draft(kestrel::CommandCall call) {
  kestrel::AppHandle app = read_app_handle_arg(call);
  auto id = read_string_arg(call, kCommand, "id");
  if (!id) return call.reply.reject(id.error());
  // Written back even when no record had the id.
  kestrel::Status deleted = remove_drafts_from_store(*draft_stores_of(app), *id);
  // The store's failure text is passed on unwrapped.
  if (!deleted) return call.reply.reject(deleted.error());
  call.reply.respond(kestrel::Reply::success_text("null"));
}

}  // namespace mirel
