#include "src/commands/draft_payload.h"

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

Json text_list_value(std::vector<std::string>&& list) {
  Json array = Json::array();
  for (std::string& entry : list) array.push_back(std::move(entry));
  return array;
}

template <class T>
Json optional_value(T&& value) {
  if (!value) return nullptr;
  return Json(std::forward<T>(value).value());
}

template <class List>
Json optional_list_value(List&& list) {
  if (!list) return nullptr;
  return text_list_value(std::forward<List>(list).value());
}

// Shared by the copying and the moving writer.
template <class P>
Json payload_value(P&& p) {
  Json object = Json::object();
  object["bcc"] = optional_list_value(std::forward<P>(p).bcc);
  object["cc"] = optional_list_value(std::forward<P>(p).cc);
  object["from"] = std::forward<P>(p).from;
  object["html_body"] = optional_value(std::forward<P>(p).html_body);
  object["id"] = optional_value(std::forward<P>(p).id);
  object["in_reply_to_email_id"] = optional_value(std::forward<P>(p).in_reply_to_email_id);
  object["saved_at"] = optional_value(std::forward<P>(p).saved_at);
  object["subject"] = std::forward<P>(p).subject;
  object["text_body"] = optional_value(std::forward<P>(p).text_body);
  object["thread_id"] = optional_value(std::forward<P>(p).thread_id);
  object["to"] = text_list_value(std::forward<P>(p).to);
  return object;
}

void append_member_name(std::string& out, std::string_view name, bool first) {
  if (!first) out.push_back(',');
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

}  // namespace

DraftPayloadField match_draft_payload_field(std::string_view key) {
  // Dispatch on the length first; then one comparison of the bytes.
  switch (key.size()) {
    case 2:
      if (key == "id") return DraftPayloadField::id;
      if (key == "cc") return DraftPayloadField::cc;
      if (key == "to") return DraftPayloadField::to;
      break;
    case 3:
      if (key == "bcc") return DraftPayloadField::bcc;
      break;
    case 4:
      if (key == "from") return DraftPayloadField::from;
      break;
    case 7:
      if (key == "subject") return DraftPayloadField::subject;
      break;
    case 8:
      if (key == "saved_at") return DraftPayloadField::saved_at;
      break;
    case 9:
      if (key == "html_body") return DraftPayloadField::html_body;
      if (key == "text_body") return DraftPayloadField::text_body;
      if (key == "thread_id") return DraftPayloadField::thread_id;
      break;
    case 20:
      if (key == "in_reply_to_email_id") return DraftPayloadField::in_reply_to_email_id;
      break;
    default:
      break;
  }
  return DraftPayloadField::other;
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_value(Json&& value) {
  if (value.is_object()) return read_draft_payload_object(std::move(value));
  if (value.is_array()) return read_draft_payload_array(std::move(value));
  return kestrel::fail(invalid_type_text(value, kDraftPayloadStruct));
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_object(Json&& object) {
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
  out.push_back('{');
  append_member_name(out, "id", true);
  append_optional_text(out, p.id);
  append_member_name(out, "from", false);
  out += kestrel::to_json_text(p.from);
  append_member_name(out, "to", false);
  append_text_list(out, p.to);
  append_member_name(out, "cc", false);
  append_optional_text_list(out, p.cc);
  append_member_name(out, "bcc", false);
  append_optional_text_list(out, p.bcc);
  append_member_name(out, "subject", false);
  out += kestrel::to_json_text(p.subject);
  append_member_name(out, "html_body", false);
  append_optional_text(out, p.html_body);
  append_member_name(out, "text_body", false);
  append_optional_text(out, p.text_body);
  append_member_name(out, "thread_id", false);
  append_optional_text(out, p.thread_id);
  append_member_name(out, "in_reply_to_email_id", false);
  append_optional_text(out, p.in_reply_to_email_id);
  append_member_name(out, "saved_at", false);
  append_optional_text(out, p.saved_at);
  out.push_back('}');
}

std::string write_draft_payload_list_json(const std::vector<OfflineDraftPayload>& payloads) {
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
