// Saving one change of the draft list without reading every record: when the
// file is exactly what our writer makes of its own content, the records that
// stay as they are keep their text, copied as it stands, and only the changed
// record is written anew. Any other file takes the full read-and-write path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugins/store.h"
#include "src/commands/draft_record.h"

namespace mirel::frozen {

// The stored list of a file in the written form, as spans of its text.
struct DraftStoreSpans {
  struct Record {
    std::string_view text;  // the record's object, from "{" to "}"
    std::string id;         // its id, decoded
  };
  std::string_view file;
  std::string_view before;  // the file up to the drafts array
  std::string_view after;   // the file after the drafts array
  std::vector<Record> records;
};

// The spans of `file`, when writing what it reads as would give `file` byte
// for byte: the store layout throughout (keys in byte order, each once, the
// writer's escapes and number texts), a "drafts" array, and every record in
// exactly the form the writer gives a record. Else nullopt.
std::optional<DraftStoreSpans> read_draft_store_spans(std::string_view file);

// `record` as its text in the store file's drafts array (one level in).
std::string draft_record_store_text(OfflineDraftRecord&& record);

// One change of the list, the same as put_draft or remove_drafts_with_id
// would make of the records.
struct DraftListEdit {
  std::string_view id;
  std::optional<std::string> put_text;  // the new record's text; nullopt: remove
};

// The new file, as parts: views of the old file's text where it stays (runs
// of kept records are one view each) and the new record's text.
std::vector<kestrel::plugins::StoreTextPart> splice_draft_store(const DraftStoreSpans& spans,
                                                                DraftListEdit&& edit);

// The parts joined.
std::string joined_store_text(const std::vector<kestrel::plugins::StoreTextPart>& parts);

}  // namespace mirel::frozen
