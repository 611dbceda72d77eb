#include "src/commands/draft_list_reply.h"

#include <simdjson.h>

#include <array>
#include <deque>
#include <vector>

#include "framework/base/json.h"
#include "framework/url/hex.h"
#include "src/commands/draft_payload.h"
#include "src/commands/store_text_reader.h"

namespace mirel {
namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::SUCCESS;

// The payload's fields in field order (the order of DraftPayloadField), as
// the reply writes them.
enum Field : int { from = 1, to = 2, subject = 5 };
constexpr std::array<std::string_view, 11> kFieldNames = {
    "id",      "from",      "to",        "cc",        "bcc",
    "subject", "html_body", "text_body", "thread_id", "in_reply_to_email_id",
    "saved_at"};
enum class FieldKind { text, optional_text, list, optional_list };
constexpr std::array<FieldKind, 11> kFieldKinds = {
    FieldKind::optional_text, FieldKind::text,          FieldKind::list,
    FieldKind::optional_list, FieldKind::optional_list, FieldKind::text,
    FieldKind::optional_text, FieldKind::optional_text, FieldKind::optional_text,
    FieldKind::optional_text, FieldKind::optional_text};

// Whether the escapes of a string token are all the ones the reply's printer
// writes, so that the token can be copied as it stands.
bool in_printer_escaping(std::string_view token) {
  for (size_t at = 0; at < token.size(); ++at) {
    if (token[at] != '\\') continue;
    if (++at == token.size()) return false;
    switch (token[at]) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        continue;
      case 'u':
        break;
      default:
        return false;
    }
    // \u00XX in lower case for the control characters without a short form.
    if (token.size() - at < 5 || token.substr(at + 1, 2) != "00") return false;
    const int high = kestrel::url::hex_digit_value(token[at + 3]);
    const int low = kestrel::url::hex_digit_value(token[at + 4]);
    const int code = high * 16 + low;
    if (high < 0 || high > 1 || low < 0 || (token[at + 4] >= 'A' && token[at + 4] <= 'F') ||
        code == '\b' || code == '\t' || code == '\n' || code == '\f' || code == '\r') {
      return false;
    }
    at += 4;
  }
  return true;
}

using Type = ondemand::json_type;

std::optional<Type> type_of(ondemand::value value) {
  Type type;
  if (value.type().get(type) != SUCCESS) return std::nullopt;
  return type;
}

// A value read whole, as far as the reply needs it: strings as their JSON
// text in the reply's escaping, containers with their children (a member
// with its decoded key).
struct Node {
  Type type = Type::null;
  std::string_view text;
  std::string_view key;
  std::vector<Node> children;
};

class NodeReader {
 public:
  // False when the text is not JSON there, or nests too deep; `depth`: the
  // levels that hold the value.
  bool read(ondemand::value value, int depth, Node& node) {
    const std::optional<Type> type = type_of(value);
    if (!type) return false;
    node.type = *type;
    std::string_view text;
    double number;
    bool flag;
    switch (*type) {
      case Type::object:
      case Type::array:
        return read_children(value, depth + 1, node);
      case Type::string: {
        // The value is taken either way, so that the reader checks the text
        // around it.
        node.text = value.raw_json_token();
        while (!node.text.empty() && node.text.back() != '"') node.text.remove_suffix(1);
        ondemand::raw_json_string raw;
        if (node.text.size() >= 2 &&
            in_printer_escaping(node.text.substr(1, node.text.size() - 2))) {
          return value.get_raw_json_string().get(raw) == SUCCESS;  // the token as it stands
        }
        if (value.get_string().get(text) != SUCCESS) return false;
        node.text = owned_.emplace_back(kestrel::to_json_text(std::string(text)));
        return true;
      }
      case Type::number:
        return value.get_double().get(number) == SUCCESS;
      case Type::boolean:
        return value.get_bool().get(flag) == SUCCESS;
      case Type::null:
        return value.is_null().get(flag) == SUCCESS && flag;
    }
    return false;
  }

 private:
  bool read_children(ondemand::value value, int depth, Node& node) {
    if (depth > kestrel::kMaxJsonDepth) return false;
    if (node.type == Type::array) {
      ondemand::array array;
      if (value.get_array().get(array) != SUCCESS) return false;
      for (auto element : array) {
        ondemand::value child;
        if (std::move(element).get(child) != SUCCESS ||
            !read(child, depth, node.children.emplace_back())) {
          return false;
        }
      }
      return true;
    }
    ondemand::object object;
    if (value.get_object().get(object) != SUCCESS) return false;
    for (auto member : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(member).get(field) != SUCCESS || field.unescaped_key().get(key) != SUCCESS) {
        return false;
      }
      Node& child = node.children.emplace_back();
      child.key = key;
      if (!read(field.value(), depth, child)) return false;
    }
    return true;
  }

  std::deque<std::string> owned_;  // string texts written anew
};

bool is(const Node* node, Type type) { return node != nullptr && node->type == type; }

// The last member under `name` (the later key counts).
const Node* member(const Node& object, std::string_view name) {
  const Node* found = nullptr;
  for (const Node& child : object.children) {
    if (child.key == name) found = &child;
  }
  return found;
}

bool string_list(const Node* node) {
  if (!is(node, Type::array)) return false;
  for (const Node& child : node->children) {
    if (child.type != Type::string) return false;
  }
  return true;
}

// Whether the value (nullptr: absent) reads as the field kind.
bool field_reads(FieldKind kind, const Node* node) {
  const bool absent_or_null = node == nullptr || is(node, Type::null);
  switch (kind) {
    case FieldKind::text:
      return is(node, Type::string);
    case FieldKind::optional_text:
      return absent_or_null || is(node, Type::string);
    case FieldKind::list:
      return string_list(node);
    case FieldKind::optional_list:
      return absent_or_null || string_list(node);
  }
  return false;
}

// The payload's eleven fields, or false when it does not read.
bool payload_fields(const Node* payload, std::array<const Node*, 11>& fields) {
  fields.fill(nullptr);
  if (is(payload, Type::object)) {
    for (const Node& child : payload->children) {
      const auto field = static_cast<size_t>(match_draft_payload_field(child.key));
      if (field < fields.size()) fields[field] = &child;  // the later key counts
    }
    // In the object form a required field may not be absent.
    if (!fields[from] || !fields[to] || !fields[subject]) return false;
  } else if (is(payload, Type::array) && payload->children.size() == fields.size()) {
    for (size_t f = 0; f < fields.size(); ++f) fields[f] = &payload->children[f];
  } else {
    return false;
  }
  for (size_t f = 0; f < fields.size(); ++f) {
    if (!field_reads(kFieldKinds[f], fields[f])) return false;
  }
  return true;
}

// The payload of a record that reads, or nullptr.
const Node* record_payload(const Node& record) {
  if (record.type == Type::object) {
    const Node* payload = member(record, "payload");
    const bool reads =
        is(member(record, "id"), Type::string) && is(member(record, "saved_at"), Type::string);
    return reads ? payload : nullptr;
  }
  if (record.type != Type::array || record.children.size() != 3) return nullptr;
  const bool reads =
      record.children[0].type == Type::string && record.children[2].type == Type::string;
  return reads ? &record.children[1] : nullptr;
}

void append_payload(std::string& out, const std::array<const Node*, 11>& fields) {
  for (size_t f = 0; f < fields.size(); ++f) {
    out.append(f == 0 ? "{\"" : ",\"").append(kFieldNames[f]).append("\":");
    const Node* node = fields[f];
    if (is(node, Type::string)) {
      out.append(node->text);
    } else if (is(node, Type::array)) {
      for (size_t i = 0; i < node->children.size(); ++i) {
        out.append(i == 0 ? "[" : ",").append(node->children[i].text);
      }
      out.append(node->children.empty() ? "[]" : "]");
    } else {
      out.append("null");
    }
  }
  out.push_back('}');
}

// A document that is not an object, read whole.
bool whole_document_reads(ondemand::document& document, Type type, NodeReader& reader) {
  std::string_view text;
  double number;
  bool flag;
  ondemand::value value;
  Node node;
  switch (type) {
    case Type::array:
      return document.get_value().get(value) == SUCCESS && reader.read(value, 0, node) &&
             document.current_location().error() == simdjson::OUT_OF_BOUNDS;
    case Type::string:
      return document.get_string().get(text) == SUCCESS;
    case Type::number:
      return document.get_double().get(number) == SUCCESS;
    case Type::boolean:
      return document.get_bool().get(flag) == SUCCESS;
    case Type::null:
      return document.is_null().get(flag) == SUCCESS && flag;
    case Type::object:
      break;
  }
  return false;
}

// The reply of the whole document, read one top-level member and one record
// at a time; false when the text is left to the general path.
bool read_reply(ondemand::document& document, std::size_t size, std::string& reply) {
  reply = "[]";
  NodeReader reader;
  Type type;
  if (document.type().get(type) != SUCCESS) return false;
  if (type != Type::object) return whole_document_reads(document, type, reader);
  ondemand::object root;
  if (document.get_object().get(root) != SUCCESS) return false;
  for (auto root_member : root) {
    ondemand::field field;
    std::string_view key;
    if (std::move(root_member).get(field) != SUCCESS || field.unescaped_key().get(key) != SUCCESS) {
      return false;
    }
    Node node;
    ondemand::array drafts;
    if (key != "drafts" || type_of(field.value()) != Type::array) {
      if (!reader.read(field.value(), 1, node)) return false;
      if (key == "drafts") reply = "[]";  // the later "drafts" counts
      continue;
    }
    if (field.value().get_array().get(drafts) != SUCCESS) return false;
    reply.assign("[").reserve(size);
    for (auto element : drafts) {
      ondemand::value value;
      node = Node();
      if (std::move(element).get(value) != SUCCESS || !reader.read(value, 2, node)) return false;
      std::array<const Node*, 11> fields;
      if (!payload_fields(record_payload(node), fields)) continue;
      if (reply.size() > 1) reply.push_back(',');
      append_payload(reply, fields);
    }
    reply.push_back(']');
  }
  // Nothing may follow the object.
  return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

}  // namespace

std::optional<std::string> draft_list_reply_from_text(std::optional<std::string_view> file,
                                                      std::size_t room) {
  if (!file) return std::string("[]");
  const std::string_view text = without_byte_order_mark(*file);
  // The reader reads ahead past the end: the room the caller has there, or a copy.
  simdjson::padded_string copy;
  simdjson::padded_string_view input(text.data(), text.size(), text.size() + room);
  if (room < simdjson::SIMDJSON_PADDING) {
    copy = simdjson::padded_string(text);
    input = copy;
  }
  ondemand::parser parser;
  if (parser.allocate(text.size(), kestrel::kMaxJsonDepth) != SUCCESS) return std::nullopt;
  ondemand::document document;
  if (parser.iterate(input).get(document) != SUCCESS) return std::nullopt;
  std::string reply;
  if (!read_reply(document, text.size(), reply)) return std::nullopt;
  return reply;
}

}  // namespace mirel
