/*
 * Converts one OfflineDraftRecord to and from JSON. The writers always build the object form,
 * copying from a const record or moving out of an rvalue. The readers accept either an object or a
 * three-element array, and both forms fill the record through the two field readers below. Each
 * field reader returns an error text, or nullopt after setting the field.
 */
#include "src/commands/draft_record.h"

#include <optional>

#include "src/commands/reader_failure.h"

namespace mirel {
namespace {

using kestrel::Json;

std::optional<std::string> read_record_text(Json& value, std::string& into) {
  // Any non-string value, null included, fails here; on success the string is moved out of
  // `value`, which the caller owns.
  if (!value.is_string()) return invalid_type_text(value, kExpectString);
  into = std::move(value.get_ref<std::string&>());
  return std::nullopt;
}

std::optional<std::string> read_record_payload(Json& value, OfflineDraftPayload& into) {
  auto payload = read_draft_payload_value(std::move(value));
  if (!payload) return std::move(payload).error();
  into = std::move(payload).value();
  return std::nullopt;
}

}  // namespace

Json write_draft_record_value(const OfflineDraftRecord& record) {
  Json object = Json::object();
  object["id"] = record.id;
  object["payload"] = write_draft_payload_value(record.payload);
  object["saved_at"] = record.saved_at;
  return object;
}

Json into_draft_record_value(OfflineDraftRecord&& record) {
  Json object = Json::object();
  object["id"] = std::move(record.id);
  object["payload"] = into_draft_payload_value(std::move(record.payload));
  object["saved_at"] = std::move(record.saved_at);
  return object;
}

kestrel::Result<OfflineDraftRecord> read_draft_record_value(Json&& value) {
  if (value.is_array()) return read_draft_record_array(std::move(value));
  if (value.is_object()) return read_draft_record_object(std::move(value));
  return kestrel::fail(invalid_type_text(value, kDraftRecordStruct));
}

kestrel::Result<OfflineDraftRecord> read_draft_record_object(Json&& object) {
  Json owned = std::move(object);
  OfflineDraftRecord record;
  bool has_id = false;
  bool has_payload = false;
  bool has_saved_at = false;
  // Members come in key byte order: "id", then "payload", then "saved_at".
  for (auto&& [key, value] : owned.items()) {
    std::optional<std::string> failure;
    if (key == "id") {
      failure = read_record_text(value, record.id);
      has_id = true;
    } else if (key == "payload") {
      failure = read_record_payload(value, record.payload);
      has_payload = true;
    } else if (key == "saved_at") {
      failure = read_record_text(value, record.saved_at);
      has_saved_at = true;
    }
    if (failure) return kestrel::fail(std::move(*failure));
  }
  // Missing fields are reported in field order, so an object lacking both payload and saved_at
  // fails on payload.
  if (!has_id) return kestrel::fail(missing_field_text("id"));
  if (!has_payload) return kestrel::fail(missing_field_text("payload"));
  if (!has_saved_at) return kestrel::fail(missing_field_text("saved_at"));
  return record;
}

kestrel::Result<OfflineDraftRecord> read_draft_record_array(Json&& array) {
  Json owned = std::move(array);
  const std::size_t length = owned.size();
  OfflineDraftRecord record;
  if (length < 1) return kestrel::fail(invalid_length_text(0, kDraftRecordWithElements));
  // Each element is read before the length check for the next, so ["a"] reads the id and then
  // fails with length 1.
  if (auto failure = read_record_text(owned[0], record.id)) return kestrel::fail(*failure);
  if (length < 2) return kestrel::fail(invalid_length_text(1, kDraftRecordWithElements));
  if (auto failure = read_record_payload(owned[1], record.payload)) return kestrel::fail(*failure);
  if (length < 3) return kestrel::fail(invalid_length_text(2, kDraftRecordWithElements));
  if (auto failure = read_record_text(owned[2], record.saved_at)) return kestrel::fail(*failure);
  // Extra elements are checked only after all three read, so ["a", p, "t", 4] fails with length 4
  // only once p and "t" read.
  if (length > 3) return kestrel::fail(invalid_length_text(length, kExpectFewerElements));
  return record;
}

kestrel::Result<std::vector<OfflineDraftRecord>> read_draft_record_list(Json&& array) {
  Json owned = std::move(array);
  std::vector<OfflineDraftRecord> records;
  records.reserve(owned.size());
  for (Json& element : owned) {
    auto record = read_draft_record_value(std::move(element));
    if (!record) return kestrel::fail(std::move(record).error());
    records.push_back(std::move(record).value());
  }
  return records;
}

}  // namespace mirel
