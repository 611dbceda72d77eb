// One stored offline draft: the payload with the id it is stored under and
// the time of its save; and the stored list's JSON readers and writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "src/commands/draft_payload.h"

namespace mirel {

struct OfflineDraftRecord {
  std::string id;
  OfflineDraftPayload payload;
  std::string saved_at;

  friend bool operator==(const OfflineDraftRecord&, const OfflineDraftRecord&) = default;
};

inline constexpr std::string_view kDraftRecordStruct = "struct OfflineDraftRecord";
inline constexpr std::string_view kDraftRecordWithElements =
    "struct OfflineDraftRecord with 3 elements";

// {"id", "payload", "saved_at"}; only the object form is ever written.
kestrel::Json write_draft_record_value(const OfflineDraftRecord& record);
kestrel::Json into_draft_record_value(OfflineDraftRecord&& record);

// Readers take the value over. Object form: members in key order, other keys
// skipped, then the first missing of id, payload, saved_at. Array form: id,
// payload, saved_at by position.
kestrel::Result<OfflineDraftRecord> read_draft_record_value(kestrel::Json&& value);
// The object and array forms take a value of that kind (the value reader checks).
kestrel::Result<OfflineDraftRecord> read_draft_record_object(kestrel::Json&& object);
kestrel::Result<OfflineDraftRecord> read_draft_record_array(kestrel::Json&& array);
// All records of the array, or the first element's failure (and no records).
kestrel::Result<std::vector<OfflineDraftRecord>> read_draft_record_list(kestrel::Json&& array);

}  // namespace mirel
