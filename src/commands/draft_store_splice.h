// Saving one change of the draft list without reading every record: the
// save that writes the file notes where its records stand; while the file
// still holds exactly those bytes, the next change keeps the records that
// stay as they are, copied as they stand, and writes only the changed record
// anew. Any other file takes the full read-and-write path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugins/store.h"
#include "src/commands/draft_record.h"
#include "src/commands/draft_store.h"

namespace mirel {

// Where the parts of a store file that our writer wrote stand: byte offsets.
struct DraftStoreLayout {
  std::size_t drafts_begin = 0;  // the drafts array's "["
  std::size_t drafts_end = 0;    // just after its "]"
  struct Record {
    std::size_t begin = 0;  // the record's object, from "{" to just after "}"
    std::size_t end = 0;
    std::string id;
  };
  std::vector<Record> records;
};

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

// The store file of `content` in the store layout (what format_store_json
// gives for compose_draft_store(content)), and where its records stand.
struct WrittenDraftStore {
  std::string text;
  DraftStoreLayout layout;
};
WrittenDraftStore write_draft_store_text(DraftStoreContent&& content);

// The spans of `file` by a layout noted when it was written.
DraftStoreSpans spans_of_layout(std::string_view file, const DraftStoreLayout& layout);

// The spans of `file`, when writing what it reads as gives `file` byte for
// byte (it is read whole and written again to see). Else nullopt.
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
// of kept records are one view each) and the new record's text. `layout`,
// when given, gets where the new file's records stand.
std::vector<kestrel::plugins::StoreTextPart> splice_draft_store(const DraftStoreSpans& spans,
                                                                DraftListEdit&& edit,
                                                                DraftStoreLayout* layout = nullptr);

// The new file's text in one string; the save itself writes the parts
// without joining them.
std::string joined_store_text(const std::vector<kestrel::plugins::StoreTextPart>& parts);

}  // namespace mirel
