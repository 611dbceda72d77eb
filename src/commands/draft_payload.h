// One mail draft as page code hands it to the save command and gets it back
// from the list command, with its JSON readers and writers.
#pragma once

#include <array>
#include <cstddef>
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

// What a field holds: a text or a list of texts, each required (the object
// form must name it, null is refused) or optional (null or absent reads as
// absent).
enum class DraftFieldKind { text, optional_text, text_list, optional_text_list };

struct DraftPayloadFieldSpec {
  DraftPayloadField field;
  std::string_view name;  // the JSON key
  DraftFieldKind kind;

  constexpr bool required() const {
    return kind == DraftFieldKind::text || kind == DraftFieldKind::text_list;
  }
  constexpr bool list() const {
    return kind == DraftFieldKind::text_list || kind == DraftFieldKind::optional_text_list;
  }
};

// The fields in field order, which every reader and writer walks.
inline constexpr std::array<DraftPayloadFieldSpec, 11> kDraftPayloadFields = {{
    {DraftPayloadField::id, "id", DraftFieldKind::optional_text},
    {DraftPayloadField::from, "from", DraftFieldKind::text},
    {DraftPayloadField::to, "to", DraftFieldKind::text_list},
    {DraftPayloadField::cc, "cc", DraftFieldKind::optional_text_list},
    {DraftPayloadField::bcc, "bcc", DraftFieldKind::optional_text_list},
    {DraftPayloadField::subject, "subject", DraftFieldKind::text},
    {DraftPayloadField::html_body, "html_body", DraftFieldKind::optional_text},
    {DraftPayloadField::text_body, "text_body", DraftFieldKind::optional_text},
    {DraftPayloadField::thread_id, "thread_id", DraftFieldKind::optional_text},
    {DraftPayloadField::in_reply_to_email_id, "in_reply_to_email_id",
     DraftFieldKind::optional_text},
    {DraftPayloadField::saved_at, "saved_at", DraftFieldKind::optional_text},
}};

constexpr bool fields_are_in_field_order() {
  for (std::size_t i = 0; i < kDraftPayloadFields.size(); ++i) {
    if (static_cast<std::size_t>(kDraftPayloadFields[i].field) != i) return false;
  }
  return kDraftPayloadFields.size() == static_cast<std::size_t>(DraftPayloadField::other);
}
static_assert(fields_are_in_field_order());

// Calls `visit` with the member of `payload` (const or not) that `field`
// names; `field` is not `other`.
template <class Payload, class Visit>
decltype(auto) with_payload_member(Payload& payload, DraftPayloadField field, Visit&& visit) {
  switch (field) {
    case DraftPayloadField::id:
      return visit(payload.id);
    case DraftPayloadField::from:
      return visit(payload.from);
    case DraftPayloadField::to:
      return visit(payload.to);
    case DraftPayloadField::cc:
      return visit(payload.cc);
    case DraftPayloadField::bcc:
      return visit(payload.bcc);
    case DraftPayloadField::subject:
      return visit(payload.subject);
    case DraftPayloadField::html_body:
      return visit(payload.html_body);
    case DraftPayloadField::text_body:
      return visit(payload.text_body);
    case DraftPayloadField::thread_id:
      return visit(payload.thread_id);
    case DraftPayloadField::in_reply_to_email_id:
      return visit(payload.in_reply_to_email_id);
    case DraftPayloadField::saved_at:
    case DraftPayloadField::other:
      break;
  }
  return visit(payload.saved_at);
}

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
