#include "src/commands/draft_list_reply.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "framework/base/json.h"
#include "src/commands/draft_payload.h"
#include "src/commands/store_text_reader.h"

namespace mirel {
namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::SUCCESS;
using Type = ondemand::json_type;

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

// A value read as far as the reply needs it: strings as their JSON text in
// the reply's escaping, the fields of records and payloads with their
// decoded keys. Nothing else is built: members and elements the reply does
// not need are only checked.
struct Node {
  Type type = Type::null;
  std::string_view text;
  std::string_view key;
  std::vector<Node> children;
  // False when elements were checked without being built (past the count a
  // form has, or not a string in a list of texts).
  bool whole = true;
};

class NodeReader {
 public:
  explicit NodeReader(std::size_t& most_held) : most_held_(most_held) {}

  // A record is done with: what was built for it goes.
  void end_record() {
    most_held_ = std::max(most_held_, built_);
    built_ = 0;
    owned_.clear();
  }

  // Whether the value is JSON within the nesting bound; `depth`: the levels
  // that hold it. Builds nothing.
  bool check(ondemand::value value, int depth) {
    Type type;
    if (value.type().get(type) != SUCCESS) return false;
    double number;
    bool flag;
    std::string_view text;
    switch (type) {
      case Type::object: {
        ondemand::object object;
        if (depth >= kestrel::kMaxJsonDepth || value.get_object().get(object) != SUCCESS) {
          return false;
        }
        for (auto member : object) {
          ondemand::field field;
          if (std::move(member).get(field) != SUCCESS ||
              field.unescaped_key().get(text) != SUCCESS || !check(field.value(), depth + 1)) {
            return false;
          }
        }
        return true;
      }
      case Type::array: {
        ondemand::array array;
        if (depth >= kestrel::kMaxJsonDepth || value.get_array().get(array) != SUCCESS) {
          return false;
        }
        for (auto element : array) {
          ondemand::value child;
          if (std::move(element).get(child) != SUCCESS || !check(child, depth + 1)) return false;
        }
        return true;
      }
      case Type::string:
        return value.get_string().get(text) == SUCCESS;
      case Type::number:
        return value.get_double().get(number) == SUCCESS;
      case Type::boolean:
        return value.get_bool().get(flag) == SUCCESS;
      case Type::null:
        return value.is_null().get(flag) == SUCCESS && flag;
    }
    return false;
  }

  // A record's id, payload and saved time, object or array form.
  bool read_record(ondemand::value value, int depth, Node& node) {
    ++built_;
    return read_form(value, depth, node, 3,
                     [](std::optional<std::string_view> key, std::size_t at) {
                       if (key)
                         at = *key == "id" ? 0 : *key == "payload" ? 1 : *key == "saved_at" ? 2 : 3;
                       return at == 1 ? Part::payload : at < 3 ? Part::field : Part::skip;
                     });
  }

 private:
  enum class Part { skip, field, payload };

  // An object (members by key) or array (the first `count` elements, by
  // place) whose parts `part_of` names; anything else is only checked.
  template <class PartOf>
  bool read_form(ondemand::value value, int depth, Node& node, std::size_t count,
                 const PartOf& part_of) {
    if (value.type().get(node.type) != SUCCESS) return false;
    if (node.type == Type::object) {
      ondemand::object object;
      if (depth >= kestrel::kMaxJsonDepth || value.get_object().get(object) != SUCCESS) {
        return false;
      }
      for (auto member : object) {
        ondemand::field field;
        std::string_view key;
        if (std::move(member).get(field) != SUCCESS || field.unescaped_key().get(key) != SUCCESS) {
          return false;
        }
        // The key's text lives in the parser's buffer until the document ends.
        if (!read_part(field.value(), depth + 1, node, part_of(key, 0), key)) return false;
      }
      return true;
    }
    if (node.type == Type::array) {
      ondemand::array array;
      if (depth >= kestrel::kMaxJsonDepth || value.get_array().get(array) != SUCCESS) {
        return false;
      }
      std::size_t at = 0;
      for (auto element : array) {
        ondemand::value child;
        if (std::move(element).get(child) != SUCCESS) return false;
        const Part part = at < count ? part_of(std::nullopt, at) : Part::skip;
        if (at++ >= count) node.whole = false;
        if (!read_part(child, depth + 1, node, part, {})) return false;
      }
      return true;
    }
    return check(value, depth);
  }

  bool read_part(ondemand::value value, int depth, Node& node, Part part, std::string_view key) {
    if (part == Part::skip) return check(value, depth);
    Node& child = node.children.emplace_back();
    child.key = key;
    if (part == Part::payload) {
      ++built_;
      return read_form(
          value, depth, child, 11, [](std::optional<std::string_view> name, std::size_t) {
            if (!name) return Part::field;
            return static_cast<std::size_t>(match_draft_payload_field(*name)) < 11 ? Part::field
                                                                                   : Part::skip;
          });
    }
    return read_field(value, depth, child);
  }

  // A string, or a list of strings; anything else is only checked.
  bool read_field(ondemand::value value, int depth, Node& node) {
    ++built_;
    if (value.type().get(node.type) != SUCCESS) return false;
    if (node.type == Type::string) return read_string(value, node.text);
    if (node.type != Type::array) return check(value, depth);
    ondemand::array array;
    if (depth >= kestrel::kMaxJsonDepth || value.get_array().get(array) != SUCCESS) return false;
    for (auto element : array) {
      ondemand::value child;
      Type type;
      if (std::move(element).get(child) != SUCCESS || child.type().get(type) != SUCCESS) {
        return false;
      }
      if (type != Type::string || !node.whole) {
        node.whole = false;  // not a list of texts: the rest is only checked
        if (!check(child, depth + 1)) return false;
        continue;
      }
      ++built_;
      Node& item = node.children.emplace_back();
      item.type = type;
      if (!read_string(child, item.text)) return false;
    }
    return true;
  }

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

  std::size_t& most_held_;
  std::size_t built_ = 0;          // values built for the record read now
  std::deque<std::string> owned_;  // its string texts written anew
};

using Fields = std::array<const Node*, kDraftPayloadFields.size()>;  // nullptr: absent

bool is_text_list(const Node& node) {
  return node.type == Type::array && node.whole &&
         std::ranges::all_of(node.children,
                             [](const Node& item) { return item.type == Type::string; });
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
    for (const DraftPayloadFieldSpec& spec : kDraftPayloadFields) {
      if (spec.required() && !fields[static_cast<std::size_t>(spec.field)]) return false;
    }
  } else if (payload != nullptr && payload->type == Type::array && payload->whole &&
             payload->children.size() == fields.size()) {
    for (std::size_t f = 0; f < fields.size(); ++f) fields[f] = &payload->children[f];
  } else {
    return false;
  }
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const Node* value = fields[f];
    const DraftPayloadFieldSpec& spec = kDraftPayloadFields[f];
    const bool reads = !value || value->type == Type::null ? !spec.required()
                       : spec.list()                       ? is_text_list(*value)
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
  } else if (record.type == Type::array && record.whole && record.children.size() == parts.size()) {
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = &record.children[i];
  }
  const auto is_text = [](const Node* part) { return part && part->type == Type::string; };
  return is_text(parts[0]) && is_text(parts[2]) ? parts[1] : nullptr;
}

void append_payload(std::string& out, const Fields& fields) {
  for (std::size_t f = 0; f < fields.size(); ++f) {
    out.append(f == 0 ? "{\"" : ",\"").append(kDraftPayloadFields[f].name).append("\":");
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
bool read_reply(ondemand::document& document, std::size_t size, std::string& reply,
                std::size_t& built) {
  NodeReader reader(built);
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
    if (key != "drafts" || type != Type::array) {
      if (!reader.check(field.value(), 1)) return false;
      if (key == "drafts") reply = "[]";  // the later "drafts" counts
      continue;
    }
    ondemand::array drafts;
    if (field.value().get_array().get(drafts) != SUCCESS) return false;
    reply.assign("[").reserve(size);
    for (auto element : drafts) {
      ondemand::value value;
      Node node;
      if (std::move(element).get(value) != SUCCESS || !reader.read_record(value, 2, node)) {
        return false;
      }
      Fields fields;
      if (payload_fields(record_payload(node), fields)) {  // else left out, as the store does
        if (reply.size() > 1) reply.push_back(',');
        append_payload(reply, fields);
      }
      reader.end_record();
    }
    reply.push_back(']');
  }
  // Nothing may follow the object.
  return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

}  // namespace

std::optional<std::string> draft_list_reply_from_text(std::optional<std::string_view> file,
                                                      std::size_t room, std::size_t* held) {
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
  std::size_t values = 0;
  const bool read = read_reply(document, text.size(), reply, values);
  if (held != nullptr) *held = values;
  if (!read) return std::nullopt;
  return reply;
}

}  // namespace mirel
