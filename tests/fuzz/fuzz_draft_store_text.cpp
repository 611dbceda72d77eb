// The fast readers of the draft store file, each against the general path it
// stands in for, on arbitrary file text:
//  - read_store_text accepts exactly what the general JSON reader accepts,
//    with the same value;
//  - salvage_store_text gives what read_store_text gives for a valid object,
//    and for any text something the store can write and read back;
//  - so does the layout reader, part by part;
//  - the list reply made from the text equals the payloads of the records
//    that read, written;
//  - a file in our own layout is what writing its content gives, and a
//    spliced change (remove an id, put a record) gives the same file as
//    changing the list and writing it whole, and the layout the splice notes
//    is where the new file's records stand.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/base/json.h"
#include "framework/plugins/store_file.h"
#include "src/commands/draft_list_reply.h"
#include "src/commands/draft_payload.h"
#include "src/commands/draft_store.h"
#include "src/commands/draft_store_splice.h"
#include "src/commands/store_layout_reader.h"
#include "src/commands/store_salvage_reader.h"
#include "src/commands/store_text_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kestrel::Json;
using mirel::fuzz::require;

std::string written_store(mirel::DraftStoreContent content) {
  return kestrel::plugins::format_store_json(mirel::compose_draft_store(std::move(content)));
}

mirel::OfflineDraftRecord sample_record(std::string id) {
  mirel::OfflineDraftRecord record;
  record.id = id;
  record.payload.id = std::move(id);
  record.payload.from = "a@example.com";
  record.payload.to = {"b@example.com"};
  record.payload.subject = "s\xC3\xA9";
  record.saved_at = "2024-01-02T03:04:05.123+00:00";
  record.payload.saved_at = record.saved_at;
  return record;
}

// The layout noted with a spliced file gives the spans that reading it finds.
void check_noted_layout(const std::string& spliced, const mirel::DraftStoreLayout& layout) {
  const std::optional<mirel::DraftStoreSpans> read = mirel::read_draft_store_spans(spliced);
  require(read.has_value(), "spliced file is not in our layout", spliced);
  const mirel::DraftStoreSpans noted = mirel::spans_of_layout(spliced, layout);
  require(noted.before == read->before && noted.after == read->after &&
              noted.records.size() == read->records.size(),
          "noted layout differs from the file", spliced);
  for (size_t i = 0; i < noted.records.size(); ++i) {
    require(noted.records[i].text == read->records[i].text &&
                noted.records[i].id == read->records[i].id,
            "noted record differs from the file", spliced);
  }
}

void check_splices(std::string_view file, const mirel::DraftStoreSpans& spans) {
  std::vector<std::string> ids = {"fuzz-new-id"};
  if (!spans.records.empty()) ids.push_back(spans.records.front().id);

  for (const std::string& id : ids) {
    // Removal.
    mirel::DraftStoreContent content = mirel::read_draft_store_content(file);
    mirel::remove_drafts_with_id(content.records, id);
    std::string expected = written_store(std::move(content));
    mirel::DraftStoreLayout layout;
    std::string spliced =
        mirel::joined_store_text(mirel::splice_draft_store(spans, {id, std::nullopt}, &layout));
    require(spliced == expected, "spliced removal differs from the full write", spliced, expected);
    check_noted_layout(spliced, layout);

    // Put.
    content = mirel::read_draft_store_content(file);
    mirel::put_draft(content.records, sample_record(id));
    expected = written_store(std::move(content));
    spliced = mirel::joined_store_text(mirel::splice_draft_store(
        spans, {id, mirel::draft_record_store_text(sample_record(id))}, &layout));
    require(spliced == expected, "spliced put differs from the full write", spliced, expected);
    check_noted_layout(spliced, layout);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file = mirel::fuzz::as_text(data, size);

  std::optional<Json> general = kestrel::parse_json(file);
  std::optional<Json> fast = mirel::read_store_text(file);
  require(general.has_value() == fast.has_value(), "store text reader accepts differently", file);
  if (general) require(*general == *fast, "store text reader reads a different value", file);

  if (std::optional<Json> salvaged = mirel::salvage_store_text(file)) {
    if (fast && fast->is_object()) {
      require(*salvaged == *fast, "salvage reads a valid store differently", file);
    }
    require(kestrel::plugins::check_store_depth(*salvaged).ok(), "salvage keeps deep nesting",
            file);
    const std::string written = kestrel::plugins::format_store_json(*salvaged);
    auto again = kestrel::plugins::parse_store_json(written);
    require(again.ok() && *again == *salvaged, "salvaged store does not read back", file, written);
  } else {
    require(!fast || !fast->is_object(), "salvage refuses a valid store", file);
  }

  if (std::optional<Json> parts = mirel::read_store_layout_parts(file)) {
    require(parts->is_object(), "layout reader gives no object", file);
    require(kestrel::plugins::check_store_depth(*parts).ok(), "layout reader keeps deep nesting",
            file);
    const std::string written = kestrel::plugins::format_store_json(*parts);
    auto again = kestrel::plugins::parse_store_json(written);
    require(again.ok() && *again == *parts, "store read by layout does not read back", file,
            written);
  }

  if (std::optional<std::string> reply = mirel::draft_list_reply_from_text(file)) {
    std::string expected = mirel::write_draft_payload_list_json(
        mirel::draft_payloads(std::move(mirel::read_draft_store_content(file).records)));
    require(*reply == expected, "list reply differs from the records", *reply, expected);
  }

  if (std::optional<mirel::DraftStoreSpans> spans = mirel::read_draft_store_spans(file)) {
    std::string rewritten = written_store(mirel::read_draft_store_content(file));
    require(rewritten == file, "file in our layout is not what writing it gives", file, rewritten);
    check_splices(file, *spans);
  }
  return 0;
}
