#include "framework/plugins/store_file.h"
#include "src/commands/command_args.h"
#include "src/commands/commands.h"
#include "src/commands/draft_list_reply.h"
#include "src/commands/draft_store.h"

namespace mirel {

void list_offline_drafts(kestrel::CommandCall call) {
  kestrel::AppHandle app = read_app_handle_arg(call);
  auto stores = draft_stores_of(app);
  auto path = stores->path_of(kDraftStoreFile);
  if (!path) return call.reply.reject(path.error());
  // The file is replaced atomically, so reading it needs no lock.
  auto bytes = kestrel::plugins::read_file_bytes(*path);
  if (!bytes) return call.reply.reject(bytes.error());
  std::optional<std::string_view> file;
  if (*bytes) file = **bytes;
  std::optional<std::string> reply =
      draft_list_reply_from_text(file, kestrel::plugins::kStoreReadRoom);
  if (!reply) {
    // A file the quick reader leaves alone: records, then payloads.
    reply = write_draft_payload_list_json(
        draft_payloads(std::move(read_draft_store_content(file).records)));
  }
  bytes = kestrel::Result<std::optional<std::string>>(std::nullopt);  // the file's bytes go first
  call.reply.respond(kestrel::Reply::success_text(std::move(*reply)));
}

}  // namespace mirel
