// The offline drafts on disk: the member "drafts" of the store file
// "offline-drafts.json" of the store plug-in (in the application's data
// folder). Every write replaces the whole file atomically; a save of one
// draft into a file our last save wrote copies the records it keeps instead
// of reading them, and the list reply reads the text without building
// records (draft_list_reply.h).
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "framework/core/app_handle.h"
#include "framework/plugins/store.h"
#include "src/commands/draft_payload.h"
#include "src/commands/draft_record.h"

namespace mirel {

inline constexpr std::string_view kDraftStoreFile = "offline-drafts.json";
inline constexpr std::string_view kDraftsKey = "drafts";

// What one look at the store file's bytes found.
struct DraftStoreContent {
  kestrel::Json others = kestrel::Json::object();  // top-level members other than "drafts"
  std::vector<OfflineDraftRecord> records;         // every record that reads, in file order
  // False when reading left anything out (damaged text, of which what can be
  // read is kept (read_store_layout_parts, salvage_store_text); not an
  // object; "drafts" not an array; an element that is not a record; a key
  // that stands twice, of which the later counts): the bytes must be kept
  // aside before the file is replaced.
  bool read_whole = true;
};

// `bytes`: the file, or nullopt when there is none (an empty store).
DraftStoreContent read_draft_store_content(std::optional<std::string_view> bytes);
// The top-level object to write: the other members and "drafts".
kestrel::Json compose_draft_store(DraftStoreContent&& content);

// The stores of the application: the store plug-in's state, or (when the
// plug-in is not registered) one made from the application's data folder.
std::shared_ptr<const kestrel::plugins::Stores> draft_stores_of(const kestrel::AppHandle& app);

// The stored list. No file gives an empty list; unreadable records are left
// out. A file that exists but cannot be read fails with "{} (os error {})";
// "unknown path" when the data folder is not known.
kestrel::Result<std::vector<OfflineDraftRecord>> read_draft_store(
    const kestrel::plugins::Stores& stores);
kestrel::Result<std::vector<OfflineDraftRecord>> read_draft_store(const kestrel::AppHandle& app);

// Replaces the stored list whole (one locked read-change-save).
kestrel::Status write_draft_store(const kestrel::plugins::Stores& stores,
                                  const std::vector<OfflineDraftRecord>& records);
kestrel::Status write_draft_store(const kestrel::AppHandle& app,
                                  const std::vector<OfflineDraftRecord>& records);

// Load, change and save as one operation under the store file's lock, so
// that concurrent commands and other running instances never lose each
// other's changes. A file whose content could not be read whole is first
// kept beside it ("offline-drafts.json.unreadable-<UTC time>"). A failure of
// `change` (or of the load) writes nothing.
using DraftListChange = std::function<kestrel::Status(std::vector<OfflineDraftRecord>&)>;
kestrel::Status update_draft_store(const kestrel::plugins::Stores& stores,
                                   const DraftListChange& change);

// The two changes the commands make, each one locked read-change-save with
// the same outcome as update_draft_store with put_draft or
// remove_drafts_with_id. A file that still holds what our last save wrote is
// not read whole: the records that stay keep their text and only the changed
// one is written. `make_record` runs under the lock.
kestrel::Status put_draft_in_store(const kestrel::plugins::Stores& stores,
                                   const std::function<OfflineDraftRecord()>& make_record);
kestrel::Status remove_drafts_from_store(const kestrel::plugins::Stores& stores,
                                         std::string_view id);

// Removes every record whose id equals `id` byte for byte; keeps the order.
void remove_drafts_with_id(std::vector<OfflineDraftRecord>& records, std::string_view id);

// Puts `record` in place of the first record with its id, or at the end.
void put_draft(std::vector<OfflineDraftRecord>& records, OfflineDraftRecord&& record);

// Moves the payloads out of the records (what the list reply writes), in
// list order.
std::vector<OfflineDraftPayload> draft_payloads(std::vector<OfflineDraftRecord>&& records);

}  // namespace mirel
