#include "src/commands/draft_list_reply.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "framework/base/json.h"
#include "src/commands/draft_payload.h"
#include "src/commands/store_text_reader.h"

namespace mirel {
namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::SUCCESS;
using Type = ondemand::json_type;

// The payload's fields in field order (the order of DraftPayloadField), as
// the reply writes them; which may be null or absent, and which are lists.
enum Field : std::size_t { from = 1, to = 2, subject = 5 };
constexpr std::array<std::string_view, 11> kFieldNames = {
    "id",      "from",      "to",        "cc",        "bcc",
    "subject", "html_body", "text_body", "thread_id", "in_reply_to_email_id",
    "saved_at"};
constexpr std::array<bool, 11> kOptional = {true, false, false, true, true, false,
                                            true, true,  true,  true, true};
constexpr std::array<bool, 11> kList = {false, false, true,  true,  true, false,
                                        false, false, false, false, false};

// Whether the escapes of a string token are all short forms that the reply's
// printer writes too, so that the token can be copied as it stands. (Its
// \u00xx forms are rare: such a token is decoded and written anew.)
bool in_printer_escaping(std::string_view token) {
  for (auto at = token.find('\\'); at != token.npos; at = token.find('\\', at + 2)) {
    if (at + 1 == token.size() || std::string_view("\"\\bfnrt").find(token[at + 1]) == token.npos) {
      return false;
    }
  }
  return true;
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
    if (value.type().get(node.type) != SUCCESS) return false;
    double number;
    bool flag;
    switch (node.type) {
      case Type::object:
        return depth < kestrel::kMaxJsonDepth && read_members(value, depth + 1, node);
      case Type::array:
        return depth < kestrel::kMaxJsonDepth && read_elements(value, depth + 1, node);
      case Type::string:
        return read_string(value, node.text);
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
  bool read_string(ondemand::value value, std::string_view& text) {
    // The value is taken either way, so that the reader checks the text
    // around it.
    text = value.raw_json_token();
    while (!text.empty() && text.back() != '"') text.remove_suffix(1);
    ondemand::raw_json_string raw;
    if (text.size() >= 2 && in_printer_escaping(text.substr(1, text.size() - 2))) {
      return value.get_raw_json_string().get(raw) == SUCCESS;  // the token as it stands
    }
    std::string_view decoded;
    if (value.get_string().get(decoded) != SUCCESS) return false;
    text = owned_.emplace_back(kestrel::to_json_text(std::string(decoded)));
    return true;
  }

  bool read_elements(ondemand::value value, int depth, Node& node) {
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

  bool read_members(ondemand::value value, int depth, Node& node) {
    ondemand::object object;
    if (value.get_object().get(object) != SUCCESS) return false;
    for (auto member : object) {
      ondemand::field field;
      Node& child = node.children.emplace_back();
      if (std::move(member).get(field) != SUCCESS ||
          field.unescaped_key().get(child.key) != SUCCESS || !read(field.value(), depth, child)) {
        return false;
      }
    }
    return true;
  }

  std::deque<std::string> owned_;  // string texts written anew
};

using Fields = std::array<const Node*, 11>;  // nullptr: absent

bool is_text_list(const Node& node) {
  return node.type == Type::array && std::ranges::all_of(node.children, [](const Node& item) {
           return item.type == Type::string;
         });
}

// The payload's fields; false when it does not read as a payload.
bool payload_fields(const Node* payload, Fields& fields) {
  fields.fill(nullptr);
  if (payload != nullptr && payload->type == Type::object) {
    for (const Node& member : payload->children) {
      const auto field = static_cast<std::size_t>(match_draft_payload_field(member.key));
      if (field < fields.size()) fields[field] = &member;  // the later key counts
    }
    // In the object form a required field may not be absent.
    if (!fields[from] || !fields[to] || !fields[subject]) return false;
  } else if (payload != nullptr && payload->type == Type::array &&
             payload->children.size() == fields.size()) {
    for (std::size_t f = 0; f < fields.size(); ++f) fields[f] = &payload->children[f];
  } else {
    return false;
  }
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const Node* value = fields[f];
    const bool reads = !value || value->type == Type::null ? kOptional[f]
                       : kList[f]                          ? is_text_list(*value)
                                                           : value->type == Type::string;
    if (!reads) return false;
  }
  return true;
}

// The payload of a record that reads as a record (text id and saved time),
// or nullptr.
const Node* record_payload(const Node& record) {
  std::array<const Node*, 3> parts{};  // id, payload, saved_at
  if (record.type == Type::object) {
    constexpr std::array<std::string_view, 3> kNames = {"id", "payload", "saved_at"};
    for (const Node& member : record.children) {
      const auto* name = std::ranges::find(kNames, member.key);
      if (name != kNames.end()) parts[static_cast<std::size_t>(name - kNames.begin())] = &member;
    }
  } else if (record.type == Type::array && record.children.size() == parts.size()) {
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = &record.children[i];
  }
  const auto is_text = [](const Node* part) { return part && part->type == Type::string; };
  return is_text(parts[0]) && is_text(parts[2]) ? parts[1] : nullptr;
}

void append_payload(std::string& out, const Fields& fields) {
  for (std::size_t f = 0; f < fields.size(); ++f) {
    out.append(f == 0 ? "{\"" : ",\"").append(kFieldNames[f]).append("\":");
    const Node* value = fields[f];
    if (!value || value->type == Type::null) {
      out.append("null");
    } else if (value->type == Type::string) {
      out.append(value->text);
    } else {
      char before = '[';
      for (const Node& item : value->children) {
        out.append(1, before).append(item.text);
        before = ',';
      }
      out.append(before == '[' ? "[]" : "]");
    }
  }
  out.push_back('}');
}

// The reply of a document whose top level is an object, read one top-level
// member and one record at a time; false when the text is left to the
// general path.
bool read_reply(ondemand::document& document, std::size_t size, std::string& reply) {
  NodeReader reader;
  ondemand::object root;
  if (document.get_object().get(root) != SUCCESS) return false;
  reply = "[]";
  for (auto root_member : root) {
    ondemand::field field;
    std::string_view key;
    Type type;
    if (std::move(root_member).get(field) != SUCCESS || field.unescaped_key().get(key) != SUCCESS ||
        field.value().type().get(type) != SUCCESS) {
      return false;
    }
    Node node;
    if (key != "drafts" || type != Type::array) {
      if (!reader.read(field.value(), 1, node)) return false;
      if (key == "drafts") reply = "[]";  // the later "drafts" counts
      continue;
    }
    ondemand::array drafts;
    if (field.value().get_array().get(drafts) != SUCCESS) return false;
    reply.assign("[").reserve(size);
    for (auto element : drafts) {
      ondemand::value value;
      node = Node();
      if (std::move(element).get(value) != SUCCESS || !reader.read(value, 2, node)) return false;
      Fields fields;
      if (!payload_fields(record_payload(node), fields)) continue;  // left out, as the store does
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
  ondemand::document document;
  Type type;
  if (parser.allocate(text.size(), kestrel::kMaxJsonDepth) != SUCCESS ||
      parser.iterate(input).get(document) != SUCCESS || document.type().get(type) != SUCCESS) {
    return std::nullopt;
  }
  // A file that is not an object holds no drafts.
  if (type != Type::object)
    return read_store_text(text) ? std::optional<std::string>("[]") : std::nullopt;
  std::string reply;
  if (!read_reply(document, text.size(), reply)) return std::nullopt;
  return reply;
}

}  // namespace mirel
