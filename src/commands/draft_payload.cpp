/*
 * Reads and writes OfflineDraftPayload as JSON. The readers take an owned value and pass it to the
 * shared object-form or array-form rules, picked by the value's kind. Both Json writers go through
 * payload_value, which walks kDraftPayloadFields and visits each member with with_payload_member,
 * copying texts from a const payload or moving them from an rvalue. The text writers build no Json
 * value and append compact text straight to a string.
 */
#include "src/commands/draft_payload.h"

#include <type_traits>

#include "framework/base/json.h"
#include "src/commands/draft_payload_reader.h"

namespace mirel {
namespace {

using kestrel::Json;

Json text_list_value(const std::vector<std::string>& list) {
  Json array = Json::array();
  for (const std::string& entry : list) array.push_back(entry);
  return array;
}

// Moves each entry into the array, so the caller's list is left holding moved-from strings.
Json text_list_value(std::vector<std::string>&& list) {
  Json array = Json::array();
  for (std::string& entry : list) array.push_back(std::move(entry));
  return array;
}

template <class T>
Json optional_value(T&& value) {
  // An absent optional becomes JSON null; otherwise its value is passed on, as an rvalue when T is
  // one.
  if (!value) return nullptr;
  return Json(std::forward<T>(value).value());
}

template <class List>
Json optional_list_value(List&& list) {
  if (!list) return nullptr;
  return text_list_value(std::forward<List>(list).value());
}

// The value of one member, copied or (from an rvalue) moved.
template <class T>
Json member_value(T&& value) {
  using Value = std::decay_t<T>;
  if constexpr (std::is_same_v<Value, std::string>) {
    return Json(std::forward<T>(value));
  } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
    return text_list_value(std::forward<T>(value));
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    return optional_value(std::forward<T>(value));
  } else {
    // Among the payload's member types, only optional<vector<string>> reaches this branch.
    return optional_list_value(std::forward<T>(value));
  }
}

// Shared by the copying and the moving writer.
template <class P>
Json payload_value(P&& p) {
  // True when P is deduced as a non-const payload, as from the std::move in
  // into_draft_payload_value; a const lvalue deduces a const reference type.
  constexpr bool kMove = !std::is_const_v<std::remove_reference_t<P>>;
  Json object = Json::object();
  for (const DraftPayloadFieldSpec& spec : kDraftPayloadFields) {
    with_payload_member(p, spec.field, [&](auto& member) {
      if constexpr (kMove) {
        object[std::string(spec.name)] = member_value(std::move(member));
      } else {
        object[std::string(spec.name)] = member_value(member);
      }
    });
  }
  return object;
}

void append_member_name(std::string& out, std::string_view name, bool first) {
  // The first member opens the object, and each later member is preceded by a comma.
  out.push_back(first ? '{' : ',');
  out.push_back('"');
  out.append(name);
  out.append("\":");
}

void append_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    out += kestrel::to_json_text(*text);
  } else {
    out.append("null");
  }
}

void append_text_list(std::string& out, const std::vector<std::string>& list) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out.push_back(',');
    out += kestrel::to_json_text(list[i]);
  }
  out.push_back(']');
}

void append_optional_text_list(std::string& out,
                               const std::optional<std::vector<std::string>>& list) {
  if (list) {
    append_text_list(out, *list);
  } else {
    out.append("null");
  }
}

void append_member(std::string& out, const std::string& text) {
  out += kestrel::to_json_text(text);
}
void append_member(std::string& out, const std::optional<std::string>& text) {
  append_optional_text(out, text);
}
void append_member(std::string& out, const std::vector<std::string>& list) {
  append_text_list(out, list);
}
void append_member(std::string& out, const std::optional<std::vector<std::string>>& list) {
  append_optional_text_list(out, list);
}

}  // namespace

DraftPayloadField match_draft_payload_field(std::string_view key) {
  for (const DraftPayloadFieldSpec& spec : kDraftPayloadFields) {
    if (spec.name == key) return spec.field;
  }
  // Keys that name no field give other, which the readers skip.
  return DraftPayloadField::other;
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_value(Json&& value) {
  if (value.is_object()) return read_draft_payload_object(std::move(value));
  if (value.is_array()) return read_draft_payload_array(std::move(value));
  // A value that is neither an object nor an array fails with a type message naming the struct.
  return kestrel::fail(invalid_type_text(value, kDraftPayloadStruct));
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_object(Json&& object) {
  // Owning the value here lets the reader move texts out of it; the value is destroyed on return.
  Json owned = std::move(object);
  return payload_reading::read_object_form(owned);
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_array(Json&& array) {
  Json owned = std::move(array);
  return payload_reading::read_array_form(owned);
}

Json write_draft_payload_value(const OfflineDraftPayload& payload) {
  return payload_value(payload);
}

Json into_draft_payload_value(OfflineDraftPayload&& payload) {
  return payload_value(std::move(payload));
}

void write_draft_payload_json(const OfflineDraftPayload& p, std::string& out) {
  for (const DraftPayloadFieldSpec& spec : kDraftPayloadFields) {
    // id is first in field order, so it alone opens the object, e.g. {"id":null,"from":"a@b",...}.
    append_member_name(out, spec.name, spec.field == DraftPayloadField::id);
    with_payload_member(p, spec.field, [&](const auto& member) { append_member(out, member); });
  }
  out.push_back('}');
}

std::string write_draft_payload_list_json(const std::vector<OfflineDraftPayload>& payloads) {
  // This is a reserve hint only: 2 for the brackets plus, per payload, 200 for names and
  // punctuation and the lengths of its from, subject and bodies. Escaping or long lists can exceed
  // it, and the string then grows.
  std::size_t estimate = 2;
  for (const OfflineDraftPayload& p : payloads) {
    estimate += 200 + p.from.size() + p.subject.size() + (p.html_body ? p.html_body->size() : 0) +
                (p.text_body ? p.text_body->size() : 0);
  }
  std::string text;
  text.reserve(estimate);
  text.push_back('[');
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    if (i != 0) text.push_back(',');
    write_draft_payload_json(payloads[i], text);
  }
  text.push_back(']');
  return text;
}

}  // namespace mirel
