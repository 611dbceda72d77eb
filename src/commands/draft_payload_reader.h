// The object-form and array-form reading rules of OfflineDraftPayload, shared
// by the stored-value readers (which move texts out of a value they own) and
// the argument readers (which copy texts out of the call's arguments).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/base/json.h"
#include "framework/base/result.h"
#include "src/commands/draft_payload.h"
#include "src/commands/reader_failure.h"

namespace mirel::payload_reading {

// `J` is `kestrel::Json&` (take the texts over) or `const kestrel::Json&`
// (copy them).
template <class J>
std::string take_text(J&& value) {
  if constexpr (std::is_const_v<std::remove_reference_t<J>>) {
    return value.template get_ref<const std::string&>();
  } else {
    return std::move(value.template get_ref<std::string&>());
  }
}

// Reads one field's value by the field's kind into `payload`; the failure
// text on a value of the wrong kind.
template <class J>
std::optional<std::string> read_text(J&& value, std::string& into) {
  if (!value.is_string()) return invalid_type_text(value, kExpectString);
  into = take_text(value);
  return std::nullopt;
}

template <class J>
std::optional<std::string> read_optional_text(J&& value, std::optional<std::string>& into) {
  if (value.is_null()) {
    into.reset();
    return std::nullopt;
  }
  if (!value.is_string()) return invalid_type_text(value, kExpectString);
  into = take_text(value);
  return std::nullopt;
}

template <class J>
std::optional<std::string> read_text_list(J&& value, std::vector<std::string>& into) {
  if (!value.is_array()) return invalid_type_text(value, kExpectSequence);
  std::vector<std::string> list;
  list.reserve(value.size());
  for (auto&& element : value) {
    if (!element.is_string()) return invalid_type_text(element, kExpectString);
    list.push_back(take_text(element));
  }
  into = std::move(list);
  return std::nullopt;
}

template <class J>
std::optional<std::string> read_optional_text_list(J&& value,
                                                   std::optional<std::vector<std::string>>& into) {
  if (value.is_null()) {
    into.reset();
    return std::nullopt;
  }
  std::vector<std::string> list;
  if (auto failure = read_text_list(value, list)) return failure;
  into = std::move(list);
  return std::nullopt;
}

template <class J>
std::optional<std::string> read_field(DraftPayloadField field, J&& value,
                                      OfflineDraftPayload& payload) {
  switch (field) {
    case DraftPayloadField::id:
      return read_optional_text(value, payload.id);
    case DraftPayloadField::from:
      return read_text(value, payload.from);
    case DraftPayloadField::to:
      return read_text_list(value, payload.to);
    case DraftPayloadField::cc:
      return read_optional_text_list(value, payload.cc);
    case DraftPayloadField::bcc:
      return read_optional_text_list(value, payload.bcc);
    case DraftPayloadField::subject:
      return read_text(value, payload.subject);
    case DraftPayloadField::html_body:
      return read_optional_text(value, payload.html_body);
    case DraftPayloadField::text_body:
      return read_optional_text(value, payload.text_body);
    case DraftPayloadField::thread_id:
      return read_optional_text(value, payload.thread_id);
    case DraftPayloadField::in_reply_to_email_id:
      return read_optional_text(value, payload.in_reply_to_email_id);
    case DraftPayloadField::saved_at:
      return read_optional_text(value, payload.saved_at);
    case DraftPayloadField::other:
      break;
  }
  return std::nullopt;
}

template <class J>
kestrel::Result<OfflineDraftPayload> read_object_form(J&& object) {
  OfflineDraftPayload payload;
  bool has_from = false;
  bool has_to = false;
  bool has_subject = false;
  // The object keeps its members in ascending byte order of their keys.
  for (auto&& [key, value] : object.items()) {
    const DraftPayloadField field = match_draft_payload_field(key);
    if (field == DraftPayloadField::other) continue;
    if (auto failure = read_field(field, value, payload)) return kestrel::fail(std::move(*failure));
    has_from |= field == DraftPayloadField::from;
    has_to |= field == DraftPayloadField::to;
    has_subject |= field == DraftPayloadField::subject;
  }
  if (!has_from) return kestrel::fail(missing_field_text("from"));
  if (!has_to) return kestrel::fail(missing_field_text("to"));
  if (!has_subject) return kestrel::fail(missing_field_text("subject"));
  return payload;
}

inline constexpr std::array<DraftPayloadField, 11> kFieldOrder = {
    DraftPayloadField::id,        DraftPayloadField::from,
    DraftPayloadField::to,        DraftPayloadField::cc,
    DraftPayloadField::bcc,       DraftPayloadField::subject,
    DraftPayloadField::html_body, DraftPayloadField::text_body,
    DraftPayloadField::thread_id, DraftPayloadField::in_reply_to_email_id,
    DraftPayloadField::saved_at,
};

template <class J>
kestrel::Result<OfflineDraftPayload> read_array_form(J&& array) {
  OfflineDraftPayload payload;
  const std::size_t length = array.size();
  for (std::size_t i = 0; i < kFieldOrder.size(); ++i) {
    if (i >= length) return kestrel::fail(invalid_length_text(length, kDraftPayloadWithElements));
    if (auto failure = read_field(kFieldOrder[i], array[i], payload)) {
      return kestrel::fail(std::move(*failure));
    }
  }
  if (length > kFieldOrder.size()) {
    return kestrel::fail(invalid_length_text(length, kExpectFewerElements));
  }
  return payload;
}

}  // namespace mirel::payload_reading
