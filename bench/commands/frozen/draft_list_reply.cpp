/*
 * Writes the list reply by walking a span tree of the store file instead of building records.
 * build_span_tree turns the text into indexed nodes holding token spans, child counts and sibling
 * links. ReplyWriter finds the drafts array, checks each record and its payload in either the
 * object form or the positional array form, and appends the eleven payload fields in the fixed
 * order of kFieldNames. String tokens without escapes are copied as they stand, and others are
 * decoded and written again. Records that do not read are left out; a missing file, a root that is
 * not an object or no drafts array gives "[]", and not_json or too_deep text gives nullopt.
 */
#include "bench/commands/frozen/draft_list_reply.h"

#include <array>

#include "bench/commands/frozen/json_text.h"
#include "bench/commands/frozen/store_span_tree.h"
#include "bench/commands/frozen/store_text_reader.h"
#include "src/commands/draft_payload.h"

namespace mirel::frozen {
namespace {

using Kind = SpanNode::Kind;
// Marks an absent member; is() answers false for it, so a failed lookup can be passed on and
// checked directly.
constexpr uint32_t kNone = UINT32_MAX;

// The payload's fields in field order (the order of DraftPayloadField), as
// the reply writes them.
enum Field : int { id, from, to, cc, bcc, subject };
// Indexed by field number: payload_fields turns each key's DraftPayloadField into an index here,
// and the array form gives the fields in this same order, so the names, the kinds below and the
// Field enum must all keep it.
constexpr std::array<std::string_view, 11> kFieldNames = {
    "id",      "from",      "to",        "cc",        "bcc",
    "subject", "html_body", "text_body", "thread_id", "in_reply_to_email_id",
    "saved_at"};
enum class FieldKind { text, optional_text, list, optional_list };
// from, to and subject are required, and every other field may be absent or null, which the reply
// writes as null; a null "to" fails, while an absent html_body passes.
constexpr std::array<FieldKind, 11> kFieldKinds = {
    FieldKind::optional_text, FieldKind::text,          FieldKind::list,
    FieldKind::optional_list, FieldKind::optional_list, FieldKind::text,
    FieldKind::optional_text, FieldKind::optional_text, FieldKind::optional_text,
    FieldKind::optional_text, FieldKind::optional_text};

// Borrows the tree by reference, so the tree must outlive the writer.
class ReplyWriter {
 public:
  explicit ReplyWriter(const SpanTree& tree) : tree_(tree) {}

  // The decoded key of member `index` equals `name`.
  bool key_is(uint32_t index, std::string_view name) const {
    const SpanNode& node = tree_.nodes[index];
    const std::string_view key = tree_.key(node);
    // A key without escapes is its token minus the two quotes; any other key is decoded first, and
    // one that does not decode matches nothing.
    if (node.key_plain) return key.substr(1, key.size() - 2) == name;
    auto decoded = read_store_text(key);
    return decoded && decoded->get_ref<const std::string&>() == name;
  }

  DraftPayloadField field_of_key(uint32_t index) const {
    const SpanNode& node = tree_.nodes[index];
    const std::string_view key = tree_.key(node);
    if (node.key_plain) return match_draft_payload_field(key.substr(1, key.size() - 2));
    auto decoded = read_store_text(key);
    return decoded ? match_draft_payload_field(decoded->get_ref<const std::string&>())
                   : DraftPayloadField::other;
  }

  // The last member of object `index` under `name` (the later key counts).
  uint32_t member(uint32_t index, std::string_view name) const {
    // Scans every member and keeps the last match, so a repeated key resolves to its later value,
    // as payload_fields also does.
    uint32_t found = kNone;
    uint32_t child = SpanTree::first_child(index);
    for (uint32_t i = 0; i < tree_.nodes[index].count; ++i, child = tree_.nodes[child].next) {
      if (key_is(child, name)) found = child;
    }
    return found;
  }

  std::vector<uint32_t> children(uint32_t index) const {
    std::vector<uint32_t> out;
    out.reserve(tree_.nodes[index].count);
    uint32_t child = SpanTree::first_child(index);
    for (uint32_t i = 0; i < tree_.nodes[index].count; ++i, child = tree_.nodes[child].next) {
      out.push_back(child);
    }
    return out;
  }

  bool is(uint32_t index, Kind kind) const {
    return index != kNone && tree_.nodes[index].kind == kind;
  }

  bool string_list(uint32_t index) const {
    if (!is(index, Kind::array)) return false;
    uint32_t child = SpanTree::first_child(index);
    for (uint32_t i = 0; i < tree_.nodes[index].count; ++i, child = tree_.nodes[child].next) {
      if (tree_.nodes[child].kind != Kind::string) return false;
    }
    return true;
  }

  // Whether the value at `index` (kNone: absent) reads as the field kind.
  bool field_reads(FieldKind kind, uint32_t index) const {
    // Absent and null are treated alike for the optional kinds, while required text must be a
    // string node.
    const bool absent_or_null = index == kNone || is(index, Kind::null);
    switch (kind) {
      case FieldKind::text:
        return is(index, Kind::string);
      case FieldKind::optional_text:
        return absent_or_null || is(index, Kind::string);
      case FieldKind::list:
        return string_list(index);
      case FieldKind::optional_list:
        return absent_or_null || string_list(index);
    }
    return false;
  }

  // The nodes of the payload's eleven fields, or false when it does not read.
  bool payload_fields(uint32_t index, std::array<uint32_t, 11>& fields) const {
    // Reset on each call because the caller reuses one array for every record.
    fields.fill(kNone);
    if (is(index, Kind::object)) {
      uint32_t child = SpanTree::first_child(index);
      for (uint32_t i = 0; i < tree_.nodes[index].count; ++i, child = tree_.nodes[child].next) {
        const auto field = static_cast<std::size_t>(field_of_key(child));
        if (field < fields.size()) fields[field] = child;  // the later key counts
      }
      // In the object form a required field may not be absent.
      if (fields[from] == kNone || fields[to] == kNone || fields[subject] == kNone) return false;
    } else if (is(index, Kind::array)) {
      // The array form must hold exactly eleven elements, taken by position, so a ten-element
      // payload is skipped.
      if (tree_.nodes[index].count != fields.size()) return false;
      const auto elements = children(index);
      for (std::size_t f = 0; f < fields.size(); ++f) fields[f] = elements[f];
    } else {
      return false;
    }
    // A single field of the wrong kind drops the whole record from the reply.
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (!field_reads(kFieldKinds[f], fields[f])) return false;
    }
    return true;
  }

  // The payload node of a record that reads, or kNone.
  uint32_t record_payload(uint32_t index) const {
    // The object form needs a string id, a string saved_at and a payload of any kind, whose shape
    // payload_fields judges; the array form must be exactly [id, payload, saved_at].
    if (is(index, Kind::object)) {
      const uint32_t record_id = member(index, "id");
      const uint32_t payload = member(index, "payload");
      const uint32_t saved = member(index, "saved_at");
      if (!is(record_id, Kind::string) || !is(saved, Kind::string) || payload == kNone) {
        return kNone;
      }
      return payload;
    }
    if (is(index, Kind::array)) {
      if (tree_.nodes[index].count != 3) return kNone;
      const auto elements = children(index);
      if (!is(elements[0], Kind::string) || !is(elements[2], Kind::string)) return kNone;
      return elements[1];
    }
    return kNone;
  }

  void append_string(std::string& out, uint32_t index) const {
    const SpanNode& node = tree_.nodes[index];
    // A plain token is copied with its quotes; otherwise the decoded text is written again through
    // append_json_string, so the reply's escaping may differ from the file's.
    if (node.plain) {
      out.append(tree_.token(node));
    } else {
      auto decoded = read_store_text(tree_.token(node));
      append_json_string(out, decoded->get_ref<const std::string&>());
    }
  }

  // Only strings, nulls, absences and string lists reach here, because field_reads passed first;
  // the last branch writes a list.
  void append_value(std::string& out, uint32_t index) const {
    if (index == kNone || is(index, Kind::null)) {
      out.append("null");
    } else if (is(index, Kind::string)) {
      append_string(out, index);
    } else {
      out.push_back('[');
      uint32_t child = SpanTree::first_child(index);
      for (uint32_t i = 0; i < tree_.nodes[index].count; ++i, child = tree_.nodes[child].next) {
        if (i != 0) out.push_back(',');
        append_string(out, child);
      }
      out.push_back(']');
    }
  }

  // Every key is written, in kFieldNames order, so a payload without html_body yields
  // "html_body":null.
  void append_payload(std::string& out, const std::array<uint32_t, 11>& fields) const {
    out.push_back('{');
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f != 0) out.push_back(',');
      out.push_back('"');
      out.append(kFieldNames[f]);
      out.append("\":");
      append_value(out, fields[f]);
    }
    out.push_back('}');
  }

 private:
  const SpanTree& tree_;
};

}  // namespace

std::optional<std::string> draft_list_reply_from_text(std::optional<std::string_view> file) {
  if (!file) return std::string("[]");
  SpanTree tree;
  switch (build_span_tree(*file, tree)) {
    case SpanTreeResult::ok:
      break;
    case SpanTreeResult::not_json:  // damaged: what can be read is salvaged
    case SpanTreeResult::too_deep:
      return std::nullopt;
  }
  ReplyWriter writer(tree);
  // A well-formed file without a drafts array lists as empty instead of falling back to the slower
  // path.
  if (!writer.is(0, Kind::object)) return std::string("[]");
  const uint32_t drafts = writer.member(0, "drafts");
  if (!writer.is(drafts, Kind::array)) return std::string("[]");

  std::string out;
  // The reply is mostly copied tokens, so the file size serves as a first guess for its capacity.
  out.reserve(file->size());
  out.push_back('[');
  bool first = true;
  std::array<uint32_t, 11> fields{};
  uint32_t child = SpanTree::first_child(drafts);
  // Records come in stored order, and `first` keeps skipped records from leaving stray commas.
  for (uint32_t i = 0; i < tree.nodes[drafts].count; ++i, child = tree.nodes[child].next) {
    const uint32_t payload = writer.record_payload(child);
    if (payload == kNone || !writer.payload_fields(payload, fields)) continue;
    if (!first) out.push_back(',');
    first = false;
    writer.append_payload(out, fields);
  }
  out.push_back(']');
  return out;
}

}  // namespace mirel::frozen
