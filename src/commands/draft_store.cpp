/*
 * Keeps the offline draft list in one locked store file. read_draft_store_content turns the file's
 * bytes into records, the other top-level members and a read_whole flag. Every change runs inside
 * Stores::update_locked. When the locked file still carries the DraftStoreLayout note of our last
 * save, only the changed record is spliced in. Otherwise the whole list is read, changed, backed
 * up if it was not read whole, depth-checked and rewritten with a fresh layout note.
 */
#include "src/commands/draft_store.h"

#include <algorithm>

#include "framework/plugins/store_file.h"
#include "src/commands/draft_store_splice.h"
#include "src/commands/store_layout_reader.h"
#include "src/commands/store_salvage_reader.h"
#include "src/commands/store_text_reader.h"

namespace mirel {
namespace {

using kestrel::Json;
using kestrel::plugins::LockedStoreFile;
using kestrel::plugins::Stores;

// How many elements the drafts list of a top-level value holds.
size_t drafts_count(const Json& store) {
  // A non-object top level, or a missing or non-array "drafts", counts as 0, so either reading can
  // still win the comparison below.
  if (!store.is_object()) return 0;
  const auto drafts = store.find(kDraftsKey);
  return drafts != store.end() && drafts->is_array() ? drafts->size() : 0;
}

}  // namespace

DraftStoreContent read_draft_store_content(std::optional<std::string_view> bytes) {
  DraftStoreContent content;
  if (!bytes) return content;
  bool dropped = false;
  auto parsed = read_store_text(*bytes, &dropped);
  // A repeated key put an earlier value aside: the file is kept too.
  if (dropped) content.read_whole = false;
  if (!parsed) {
    // Damaged: what can still be read is kept, part by part where the text
    // is in our layout, else up to where it stops being JSON.
    content.read_whole = false;
    // Used when full parsing fails. If salvage also gives nothing, any layout reading is taken.
    parsed = salvage_store_text(*bytes);
    // A file only partly in our layout may keep more up to its damage: the
    // reading with more drafts counts.
    if (auto parts = read_store_layout_parts(*bytes);
        parts && (!parsed || drafts_count(*parts) >= drafts_count(*parsed))) {
      parsed = std::move(parts);
    }
  }
  // An unusable top level leaves no records and an empty `others`, and marks the content not whole
  // so that a later save backs the bytes up first.
  if (!parsed || !parsed->is_object()) {
    content.read_whole = false;
    return content;
  }
  Json store = std::move(*parsed);
  auto drafts = store.find(kDraftsKey);
  // With no drafts member, the record list stays empty and read_whole keeps its value.
  if (drafts == store.end()) {
    content.others = std::move(store);
    return content;
  }
  Json list = std::move(*drafts);
  // "drafts" is taken out so that `others` never holds it; compose_draft_store puts it back.
  store.erase(drafts);
  content.others = std::move(store);
  if (!list.is_array()) {
    content.read_whole = false;
    return content;
  }
  content.records.reserve(list.size());
  // Unlike read_draft_record_list, a bad element is skipped and the rest are still read.
  for (Json& element : list) {
    auto record = read_draft_record_value(std::move(element));
    if (record) {
      content.records.push_back(std::move(record).value());
    } else {
      content.read_whole = false;
    }
  }
  return content;
}

Json compose_draft_store(DraftStoreContent&& content) {
  Json drafts = Json::array();
  drafts.get_ref<Json::array_t&>().reserve(content.records.size());
  for (OfflineDraftRecord& record : content.records) {
    drafts.push_back(into_draft_record_value(std::move(record)));
  }
  Json store = std::move(content.others);
  // A non-object `others` is replaced by an empty object, so the result is always an object
  // holding "drafts".
  if (!store.is_object()) store = Json::object();
  store[std::string(kDraftsKey)] = std::move(drafts);
  return store;
}

std::shared_ptr<const Stores> draft_stores_of(const kestrel::AppHandle& app) {
  if (auto stores = app.state<Stores>()) return stores;
  return std::make_shared<const Stores>(app.app_data_dir());
}

kestrel::Result<std::vector<OfflineDraftRecord>> read_draft_store(const Stores& stores) {
  auto path = stores.path_of(kDraftStoreFile);
  if (!path) return kestrel::fail(path.error());
  auto bytes = kestrel::plugins::read_file_bytes(*path);
  if (!bytes) return kestrel::fail(bytes.error());
  // A nullopt file means there is none, which reads as an empty list. Damage and read_whole are
  // ignored here; only the records come back, and the other members are dropped.
  std::optional<std::string> file = std::move(bytes).value();
  std::optional<std::string_view> view;
  if (file) view = *file;
  DraftStoreContent content = read_draft_store_content(view);
  return std::move(content.records);
}

kestrel::Result<std::vector<OfflineDraftRecord>> read_draft_store(const kestrel::AppHandle& app) {
  return read_draft_store(*draft_stores_of(app));
}

namespace {

// The whole-list read-change-save of a locked file.
kestrel::Status change_whole_list(LockedStoreFile& file, const DraftListChange& change) {
  std::optional<std::string_view> bytes;
  if (file.bytes()) bytes = *file.bytes();
  DraftStoreContent content = read_draft_store_content(bytes);
  // A failing change returns before anything is written, so the file and its note stay as they
  // were.
  if (kestrel::Status changed = change(content.records); !changed) return changed;
  if (!content.read_whole) {
    // read_whole is false only when bytes exist, because the no-file case returns whole content,
    // so the dereference has a value.
    auto backup = kestrel::plugins::write_unreadable_backup(file.path(), *file.bytes());
    if (!backup) return kestrel::fail(backup.error());
  }
  // The depth check runs after the backup, and a failure here writes no new file.
  if (kestrel::Status depth = kestrel::plugins::check_store_depth(content.others); !depth) {
    return depth;
  }
  WrittenDraftStore written = write_draft_store_text(std::move(content));
  std::vector<kestrel::plugins::StoreTextPart> parts;
  parts.emplace_back(std::move(written.text));
  // The layout goes with the write as the file's note, so the next put or remove can take the
  // splice path.
  file.write_text_parts(std::move(parts), std::move(written.layout));
  return {};
}

// The file's spans while it holds exactly what our last save wrote.
std::optional<DraftStoreSpans> spans_of(const LockedStoreFile& file) {
  if (!file.bytes() || file.note() == nullptr) return std::nullopt;
  // The pointer form of any_cast gives nullptr when the note holds some other type, and that case
  // falls back to the full path.
  const auto* layout = std::any_cast<DraftStoreLayout>(file.note());
  if (layout == nullptr) return std::nullopt;
  return spans_of_layout(*file.bytes(), *layout);
}

// Saves the spliced change with the layout of its text.
void write_spliced(LockedStoreFile& file, const DraftStoreSpans& spans, DraftListEdit&& edit) {
  DraftStoreLayout layout;
  auto parts = splice_draft_store(spans, std::move(edit), &layout);
  // The spliced text's own layout is noted, so successive single changes keep splicing.
  file.write_text_parts(std::move(parts), std::move(layout));
}

}  // namespace

kestrel::Status update_draft_store(const Stores& stores, const DraftListChange& change) {
  return stores.update_locked(
      kDraftStoreFile, [&](LockedStoreFile& file) { return change_whole_list(file, change); });
}

kestrel::Status put_draft_in_store(const Stores& stores,
                                   const std::function<OfflineDraftRecord()>& make_record) {
  return stores.update_locked(kDraftStoreFile, [&](LockedStoreFile& file) -> kestrel::Status {
    // The record is made under the lock, before the path is chosen. Its id is copied because the
    // record is moved into its text, while the edit's id is a view that must stay valid through
    // the splice.
    OfflineDraftRecord record = make_record();
    if (const auto spans = spans_of(file)) {
      const std::string id = record.id;
      write_spliced(file, *spans, {id, draft_record_store_text(std::move(record))});
      return {};
    }
    return change_whole_list(file, [&](std::vector<OfflineDraftRecord>& records) {
      put_draft(records, std::move(record));
      return kestrel::Status();
    });
  });
}

kestrel::Status remove_drafts_from_store(const Stores& stores, std::string_view id) {
  return stores.update_locked(kDraftStoreFile, [&](LockedStoreFile& file) -> kestrel::Status {
    if (const auto spans = spans_of(file)) {
      // A nullopt text in the edit means removal of every record with this id.
      write_spliced(file, *spans, {id, std::nullopt});
      return {};
    }
    return change_whole_list(file, [&](std::vector<OfflineDraftRecord>& records) {
      remove_drafts_with_id(records, id);
      return kestrel::Status();
    });
  });
}

kestrel::Status write_draft_store(const Stores& stores,
                                  const std::vector<OfflineDraftRecord>& records) {
  return update_draft_store(stores, [&](std::vector<OfflineDraftRecord>& stored) {
    // The change copies `records` and never fails, so only a failing load, backup, depth check or
    // write can fail this call.
    stored = records;
    return kestrel::Status();
  });
}

kestrel::Status write_draft_store(const kestrel::AppHandle& app,
                                  const std::vector<OfflineDraftRecord>& records) {
  return write_draft_store(*draft_stores_of(app), records);
}

void remove_drafts_with_id(std::vector<OfflineDraftRecord>& records, std::string_view id) {
  std::erase_if(records, [&](const OfflineDraftRecord& record) { return record.id == id; });
}

void put_draft(std::vector<OfflineDraftRecord>& records, OfflineDraftRecord&& record) {
  // Only the first record with the id is replaced. For ids [a, b, a], putting a replaces the first
  // and keeps the third.
  auto same = std::find_if(records.begin(), records.end(),
                           [&](const OfflineDraftRecord& r) { return r.id == record.id; });
  if (same != records.end()) {
    *same = std::move(record);
  } else {
    records.push_back(std::move(record));
  }
}

std::vector<OfflineDraftPayload> draft_payloads(std::vector<OfflineDraftRecord>&& records) {
  std::vector<OfflineDraftPayload> payloads;
  payloads.reserve(records.size());
  // The payloads are moved out, leaving the records in `records` with moved-from payloads.
  for (OfflineDraftRecord& record : records) payloads.push_back(std::move(record.payload));
  return payloads;
}

}  // namespace mirel
