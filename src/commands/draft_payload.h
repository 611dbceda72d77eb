// One mail draft as page code hands it to the save command and gets it back
// from the list command, with its JSON readers and writers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/json.h"
#include "framework/base/result.h"

namespace mirel {

// Fields in their field order (the order of the array form and of the
// compact text). Absent and empty are different values.
struct OfflineDraftPayload {
  std::optional<std::string> id;
  std::string from;
  std::vector<std::string> to;
  std::optional<std::vector<std::string>> cc;
  std::optional<std::vector<std::string>> bcc;
  std::string subject;
  std::optional<std::string> html_body;
  std::optional<std::string> text_body;
  std::optional<std::string> thread_id;
  std::optional<std::string> in_reply_to_email_id;
  std::optional<std::string> saved_at;

  friend bool operator==(const OfflineDraftPayload&, const OfflineDraftPayload&) = default;
};

enum class DraftPayloadField {
  id,
  from,
  to,
  cc,
  bcc,
  subject,
  html_body,
  text_body,
  thread_id,
  in_reply_to_email_id,
  saved_at,
  other,
};

inline constexpr std::string_view kDraftPayloadStruct = "struct OfflineDraftPayload";
inline constexpr std::string_view kDraftPayloadWithElements =
    "struct OfflineDraftPayload with 11 elements";

// The field a JSON key names: exact bytes only (no case or style folding).
DraftPayloadField match_draft_payload_field(std::string_view key);

// Readers of a stored value; they take the value over and move its texts out.
// Object form: members in key byte order, other keys skipped, the first value
// of the wrong kind fails, then the first missing of from, to, subject.
// Array form: the eleven fields by position.
kestrel::Result<OfflineDraftPayload> read_draft_payload_value(kestrel::Json&& value);
// The object and array forms take a value of that kind (the value reader checks).
kestrel::Result<OfflineDraftPayload> read_draft_payload_object(kestrel::Json&& object);
kestrel::Result<OfflineDraftPayload> read_draft_payload_array(kestrel::Json&& array);

// A JSON object with all eleven members; absent values are null.
kestrel::Json write_draft_payload_value(const OfflineDraftPayload& payload);
// The same, moving the texts into the value (for payloads about to be dropped).
kestrel::Json into_draft_payload_value(OfflineDraftPayload&& payload);

// Appends the compact JSON text: all eleven members in field order, no
// whitespace.
void write_draft_payload_json(const OfflineDraftPayload& payload, std::string& out);

// "[" then the payloads' compact texts joined by "," then "]".
std::string write_draft_payload_list_json(const std::vector<OfflineDraftPayload>& payloads);

}  // namespace mirel
