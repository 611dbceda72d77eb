// The stored draft record and record-list readers on arbitrary JSON text: a
// record that reads is written back to a value that reads as the same record;
// a list reads only when each of its elements does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "framework/base/json.h"
#include "src/commands/draft_record.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrel::Json;
  using mirel::fuzz::require;
  std::optional<Json> value = kestrel::parse_json(mirel::fuzz::as_text(data, size));
  if (!value) return 0;

  if (value->is_array()) {
    Json copy = *value;
    auto list = mirel::read_draft_record_list(std::move(copy));
    if (list) {
      require(list->size() == value->size(), "list lost records");
      for (size_t i = 0; i < list->size(); ++i) {
        auto one = mirel::read_draft_record_value(Json((*value)[i]));
        require(one.ok() && *one == (*list)[i], "list element reads differently alone");
      }
    }
  }
  // The form readers take a value of their own kind.
  if (value->is_object()) (void)mirel::read_draft_record_object(Json(*value));
  if (value->is_array()) (void)mirel::read_draft_record_array(Json(*value));

  auto record = mirel::read_draft_record_value(std::move(*value));
  if (!record) return 0;
  Json written = mirel::write_draft_record_value(*record);
  require(mirel::into_draft_record_value(mirel::OfflineDraftRecord(*record)) == written,
          "moving writer differs from copying writer");
  auto again = mirel::read_draft_record_value(Json(written));
  require(again.ok(), "written record does not read", kestrel::to_json_text(written),
          again ? "" : again.error());
  require(*again == *record, "written record reads differently", kestrel::to_json_text(written));
  return 0;
}
