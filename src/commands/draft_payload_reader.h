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

// One member by its type: the member's kind in the field table.
template <class J>
std::optional<std::string> read_member(J&& value, std::string& into) {
  return read_text(value, into);
}
template <class J>
std::optional<std::string> read_member(J&& value, std::optional<std::string>& into) {
  return read_optional_text(value, into);
}
template <class J>
std::optional<std::string> read_member(J&& value, std::vector<std::string>& into) {
  return read_text_list(value, into);
}
template <class J>
std::optional<std::string> read_member(J&& value, std::optional<std::vector<std::string>>& into) {
  return read_optional_text_list(value, into);
}

template <class J>
std::optional<std::string> read_field(DraftPayloadField field, J&& value,
                                      OfflineDraftPayload& payload) {
  if (field == DraftPayloadField::other) return std::nullopt;
  return with_payload_member(payload, field,
                             [&](auto& member) { return read_member(value, member); });
}

template <class J>
kestrel::Result<OfflineDraftPayload> read_object_form(J&& object) {
  OfflineDraftPayload payload;
  std::array<bool, kDraftPayloadFields.size()> named{};
  // The object keeps its members in ascending byte order of their keys.
  for (auto&& [key, value] : object.items()) {
    const DraftPayloadField field = match_draft_payload_field(key);
    if (field == DraftPayloadField::other) continue;
    if (auto failure = read_field(field, value, payload)) return kestrel::fail(std::move(*failure));
    named[static_cast<std::size_t>(field)] = true;
  }
  // The first required field not named, in field order.
  for (const DraftPayloadFieldSpec& spec : kDraftPayloadFields) {
    if (spec.required() && !named[static_cast<std::size_t>(spec.field)]) {
      return kestrel::fail(missing_field_text(spec.name));
    }
  }
  return payload;
}

template <class J>
kestrel::Result<OfflineDraftPayload> read_array_form(J&& array) {
  OfflineDraftPayload payload;
  const std::size_t length = array.size();
  for (std::size_t i = 0; i < kDraftPayloadFields.size(); ++i) {
    if (i >= length) return kestrel::fail(invalid_length_text(length, kDraftPayloadWithElements));
    if (auto failure = read_field(kDraftPayloadFields[i].field, array[i], payload)) {
      return kestrel::fail(std::move(*failure));
    }
  }
  if (length > kDraftPayloadFields.size()) {
    return kestrel::fail(invalid_length_text(length, kExpectFewerElements));
  }
  return payload;
}

}  // namespace mirel::payload_reading
