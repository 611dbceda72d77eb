// The offline draft payload readers and writers on arbitrary JSON text.
//
// Properties: a payload that reads is written back (as a value and as compact
// text) to something that reads as the same payload; the compact string
// writer turns any bytes into a JSON string, unchanged when they are UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/json.h"
#include "src/commands/draft_payload.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kestrel::Json;
using mirel::OfflineDraftPayload;
using mirel::fuzz::require;

void require_reads_as(Json value, const OfflineDraftPayload& expected, const char* what) {
  auto again = mirel::read_draft_payload_value(std::move(value));
  require(again.ok(), what, again ? "" : again.error());
  require(*again == expected, what);
}

void check_string_writer(std::string_view bytes) {
  std::string quoted = kestrel::to_json_text(std::string(bytes));
  std::optional<Json> parsed = kestrel::parse_json(quoted);
  require(parsed && parsed->is_string(), "string writer made invalid JSON", bytes, quoted);
  if (mirel::fuzz::is_valid_utf8(bytes)) {
    require(parsed->get_ref<const std::string&>() == bytes, "string writer changed UTF-8", bytes,
            quoted);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = mirel::fuzz::as_text(data, size);
  check_string_writer(text);

  std::optional<Json> value = kestrel::parse_json(text);
  if (!value) return 0;
  // The form readers take a value of their own kind.
  if (value->is_object()) (void)mirel::read_draft_payload_object(Json(*value));
  if (value->is_array()) (void)mirel::read_draft_payload_array(Json(*value));

  auto payload = mirel::read_draft_payload_value(std::move(*value));
  if (!payload) return 0;

  Json written = mirel::write_draft_payload_value(*payload);
  require(written.is_object() && written.size() == 11, "writer left out members",
          kestrel::to_json_text(written));
  require_reads_as(written, *payload, "written value reads differently");
  require(mirel::into_draft_payload_value(OfflineDraftPayload(*payload)) == written,
          "moving writer differs from copying writer");

  std::string compact;
  mirel::write_draft_payload_json(*payload, compact);
  std::optional<Json> reparsed = kestrel::parse_json(compact);
  require(reparsed.has_value(), "compact text is not JSON", compact);
  require(*reparsed == written, "compact text differs from the value", compact);
  require_reads_as(*reparsed, *payload, "compact text reads differently");

  std::string list = mirel::write_draft_payload_list_json({*payload, *payload});
  std::optional<Json> list_value = kestrel::parse_json(list);
  require(list_value && list_value->is_array() && list_value->size() == 2, "list text is wrong",
          list);
  return 0;
}
