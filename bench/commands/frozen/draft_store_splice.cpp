#include "bench/commands/frozen/draft_store_splice.h"

#include <array>
#include <cstring>
#include <variant>

#include "bench/commands/frozen/store_format.h"
#include "bench/commands/frozen/store_span_tree.h"
#include "bench/commands/frozen/store_text_reader.h"
#include "framework/plugins/store_file.h"

namespace mirel::frozen {
namespace {

using Kind = SpanNode::Kind;
using kestrel::Json;

constexpr std::string_view kDraftsKeyToken = "\"drafts\"";
// Where the drafts array's elements stand in the file.
constexpr int kRecordLevel = 2;

// Whether the tree's text is what format_store_json writes for the value it
// reads as. The token spans come from the tree; only the bytes between them
// (blanks, commas, colons) and the tokens' own spelling are looked at.
class LayoutCheck {
 public:
  explicit LayoutCheck(const SpanTree& tree) : tree_(tree), text_(tree.text) {}

  bool value(uint32_t index, int level) const {
    const SpanNode& node = tree_.nodes[index];
    switch (node.kind) {
      case Kind::null:
      case Kind::boolean:
        return true;  // "null", "true" and "false" have one spelling
      case Kind::string:
        return node.plain;
      case Kind::number:
        return number(tree_.token(node));
      case Kind::array:
      case Kind::object:
        return container(index, level);
    }
    return false;
  }

 private:
  // The bytes at `at` are `expected`.
  bool has(uint32_t at, std::string_view expected) const {
    return text_.size() - at >= expected.size() &&
           std::memcmp(text_.data() + at, expected.data(), expected.size()) == 0;
  }
  // A line break and the indent of `level` at `at`; gives the end.
  bool line_start(uint32_t& at, int level) const {
    if (at >= text_.size() || text_[at] != '\n') return false;
    ++at;
    const auto blanks = static_cast<uint32_t>(level) * 2;
    if (text_.size() - at < blanks) return false;
    for (uint32_t i = 0; i < blanks; ++i) {
      if (text_[at + i] != ' ') return false;
    }
    at += blanks;
    return true;
  }

  static bool number(std::string_view token) {
    // The writer gives a number the shortest text that reads back to it.
    auto value = read_store_text(token);
    return value && value->is_number() && value->dump() == token;
  }

  bool container(uint32_t index, int level) const {
    const SpanNode& node = tree_.nodes[index];
    const bool members = node.kind == Kind::object;
    if (node.count == 0) return node.length == 2;  // "{}" or "[]"
    uint32_t at = node.begin + 1;
    std::string_view previous_key;
    uint32_t child = SpanTree::first_child(index);
    for (uint32_t i = 0; i < node.count; ++i, child = tree_.nodes[child].next) {
      if (i != 0) {
        if (!has(at, ",")) return false;
        ++at;
      }
      if (!line_start(at, level + 1)) return false;
      const SpanNode& element = tree_.nodes[child];
      if (members) {
        // Keys without escapes stand for their own bytes; in byte order, each
        // once (a repeated key would be written once).
        if (!element.key_plain || element.key_begin != at) return false;
        const std::string_view token = tree_.key(element);
        const std::string_view key = token.substr(1, token.size() - 2);
        if (i != 0 && !(previous_key < key)) return false;
        previous_key = key;
        at += element.key_length;
        if (!has(at, ": ")) return false;
        at += 2;
      }
      if (element.begin != at || !value(child, level + 1)) return false;
      at += element.length;
    }
    if (!line_start(at, level)) return false;
    return at + 1 == node.begin + node.length;  // the closing bracket
  }

  const SpanTree& tree_;
  std::string_view text_;
};

// The record as the writer gives it: {"id", "payload", "saved_at"}, the
// payload with all eleven members and each of its kind. Only such a record
// reads and writes back as the same text.
class RecordShape {
 public:
  explicit RecordShape(const SpanTree& tree) : tree_(tree) {}

  bool record(uint32_t index) const {
    if (!members(index, kRecordKeys)) return false;
    const uint32_t id = SpanTree::first_child(index);
    const uint32_t payload = tree_.nodes[id].next;
    const uint32_t saved_at = tree_.nodes[payload].next;
    return is(id, Kind::string) && is(saved_at, Kind::string) && this->payload(payload);
  }

 private:
  enum class Want { text, optional_text, list, optional_list };
  static constexpr std::array<std::string_view, 3> kRecordKeys = {"\"id\"", "\"payload\"",
                                                                  "\"saved_at\""};
  // The payload's members in key byte order, as the writer puts them.
  static constexpr std::array<std::string_view, 11> kPayloadKeys = {
      "\"bcc\"",       "\"cc\"",      "\"from\"",
      "\"html_body\"", "\"id\"",      "\"in_reply_to_email_id\"",
      "\"saved_at\"",  "\"subject\"", "\"text_body\"",
      "\"thread_id\"", "\"to\""};
  static constexpr std::array<Want, 11> kPayloadKinds = {
      Want::optional_list, Want::optional_list, Want::text,          Want::optional_text,
      Want::optional_text, Want::optional_text, Want::optional_text, Want::text,
      Want::optional_text, Want::optional_text, Want::list};

  bool is(uint32_t index, Kind kind) const { return tree_.nodes[index].kind == kind; }

  // An object whose keys are exactly `keys`, in that order.
  template <std::size_t N>
  bool members(uint32_t index, const std::array<std::string_view, N>& keys) const {
    if (!is(index, Kind::object) || tree_.nodes[index].count != N) return false;
    uint32_t child = SpanTree::first_child(index);
    for (std::size_t i = 0; i < N; ++i, child = tree_.nodes[child].next) {
      if (tree_.key(tree_.nodes[child]) != keys[i]) return false;
    }
    return true;
  }

  bool text_list(uint32_t index) const {
    if (!is(index, Kind::array)) return false;
    uint32_t child = SpanTree::first_child(index);
    for (uint32_t i = 0; i < tree_.nodes[index].count; ++i, child = tree_.nodes[child].next) {
      if (!is(child, Kind::string)) return false;
    }
    return true;
  }

  bool payload(uint32_t index) const {
    if (!members(index, kPayloadKeys)) return false;
    uint32_t child = SpanTree::first_child(index);
    for (std::size_t i = 0; i < kPayloadKinds.size(); ++i, child = tree_.nodes[child].next) {
      bool ok = false;
      switch (kPayloadKinds[i]) {
        case Want::text:
          ok = is(child, Kind::string);
          break;
        case Want::optional_text:
          ok = is(child, Kind::null) || is(child, Kind::string);
          break;
        case Want::list:
          ok = text_list(child);
          break;
        case Want::optional_list:
          ok = is(child, Kind::null) || text_list(child);
          break;
      }
      if (!ok) return false;
    }
    return true;
  }

  const SpanTree& tree_;
};

// The decoded text of a string token that is in the writer's escaping.
std::optional<std::string> decoded_string(std::string_view token) {
  const std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto value = read_store_text(token);
  if (!value || !value->is_string()) return std::nullopt;
  return std::move(value->get_ref<std::string&>());
}

}  // namespace

std::optional<DraftStoreSpans> read_draft_store_spans(std::string_view file) {
  SpanTree tree;
  if (build_span_tree(file, tree) != SpanTreeResult::ok) return std::nullopt;
  const SpanNode& root = tree.nodes[0];
  // No byte-order mark, nothing after the value: the writer adds neither.
  if (root.kind != Kind::object || root.begin != 0 || root.length != file.size()) {
    return std::nullopt;
  }
  if (!LayoutCheck(tree).value(0, 0)) return std::nullopt;

  // Keys are unique now: the member whose key is spelt "drafts" is the one.
  uint32_t drafts = 0;
  uint32_t child = SpanTree::first_child(0);
  for (uint32_t i = 0; i < root.count; ++i, child = tree.nodes[child].next) {
    if (tree.key(tree.nodes[child]) == kDraftsKeyToken) drafts = child;
  }
  if (drafts == 0 || tree.nodes[drafts].kind != Kind::array) return std::nullopt;

  DraftStoreSpans spans;
  const SpanNode& array = tree.nodes[drafts];
  spans.file = file;
  spans.before = file.substr(0, array.begin);
  spans.after = file.substr(array.begin + array.length);
  spans.records.reserve(array.count);
  const RecordShape shape(tree);
  child = SpanTree::first_child(drafts);
  for (uint32_t i = 0; i < array.count; ++i, child = tree.nodes[child].next) {
    if (!shape.record(child)) return std::nullopt;
    auto id = decoded_string(tree.token(tree.nodes[SpanTree::first_child(child)]));
    if (!id) return std::nullopt;
    spans.records.push_back({tree.token(tree.nodes[child]), std::move(*id)});
  }
  return spans;
}

std::string draft_record_store_text(OfflineDraftRecord&& record) {
  std::string text;
  frozen::append_store_json(text, into_draft_record_value(std::move(record)), kRecordLevel);
  return text;
}

namespace {

// Collects the parts of the new text; a view that starts where the last one
// ends joins it.
class PartList {
 public:
  void add_view(std::string_view text) {
    if (text.empty()) return;
    if (!parts_.empty()) {
      if (auto* last = std::get_if<std::string_view>(&parts_.back());
          last != nullptr && last->data() + last->size() == text.data()) {
        *last = std::string_view(last->data(), last->size() + text.size());
        return;
      }
    }
    parts_.emplace_back(text);
  }
  void add_text(std::string&& text) { parts_.emplace_back(std::move(text)); }
  std::vector<kestrel::plugins::StoreTextPart> take() { return std::move(parts_); }

 private:
  std::vector<kestrel::plugins::StoreTextPart> parts_;
};

// Writes the new drafts array into a PartList, taking the old file's own
// bytes wherever they are the same (between neighbours that stay neighbours,
// and after the last record), so that runs of kept records become one view.
class ArrayWriter {
 public:
  ArrayWriter(const DraftStoreSpans& spans, PartList& parts) : spans_(spans), parts_(parts) {
    parts_.add_view(spans_.file.substr(0, spans_.before.size() + 1));  // up to the "["
  }

  // The old record `index`, kept.
  void keep(size_t index) {
    separator_before(index);
    parts_.add_view(spans_.records[index].text);
    at_ = static_cast<std::ptrdiff_t>(index);
  }
  // A new record in the place of the old record `index`.
  void replace(size_t index, std::string&& text) {
    separator_before(index);
    parts_.add_text(std::move(text));
    at_ = static_cast<std::ptrdiff_t>(index);
  }
  // A new record after all others.
  void append(std::string&& text) {
    parts_.add_view(written_ ? ",\n    " : "\n    ");
    parts_.add_text(std::move(text));
    written_ = true;
    at_ = kNowhere;
  }
  void finish() {
    const auto last = static_cast<std::ptrdiff_t>(spans_.records.size()) - 1;
    if (written_ && at_ == last) {
      parts_.add_view(spans_.file.substr(end_of(at_)));  // "\n  ]" and the rest
      return;
    }
    parts_.add_view(written_ ? "\n  ]" : "]");
    parts_.add_view(spans_.after);
  }

 private:
  static constexpr std::ptrdiff_t kOpen = -1;  // at the old array's "["
  static constexpr std::ptrdiff_t kNowhere = -2;

  size_t end_of(std::ptrdiff_t index) const {
    if (index == kOpen) return spans_.before.size() + 1;
    const std::string_view text = spans_.records[static_cast<size_t>(index)].text;
    return static_cast<size_t>(text.data() + text.size() - spans_.file.data());
  }
  size_t start_of(size_t index) const {
    return static_cast<size_t>(spans_.records[index].text.data() - spans_.file.data());
  }
  void separator_before(size_t index) {
    if (at_ != kNowhere && at_ + 1 == static_cast<std::ptrdiff_t>(index)) {
      // The old file's bytes between the two: the same line break and indent.
      const size_t from = end_of(at_);
      parts_.add_view(spans_.file.substr(from, start_of(index) - from));
    } else {
      parts_.add_view(written_ ? ",\n    " : "\n    ");
    }
    written_ = true;
  }

  const DraftStoreSpans& spans_;
  PartList& parts_;
  std::ptrdiff_t at_ = kOpen;
  bool written_ = false;
};

}  // namespace

std::vector<kestrel::plugins::StoreTextPart> splice_draft_store(const DraftStoreSpans& spans,
                                                                DraftListEdit&& edit) {
  PartList parts;
  ArrayWriter array(spans, parts);
  bool placed = false;
  for (size_t i = 0; i < spans.records.size(); ++i) {
    if (spans.records[i].id != edit.id) {
      array.keep(i);
    } else if (!edit.put_text) {
      continue;  // removed
    } else if (!placed) {
      array.replace(i, std::move(*edit.put_text));  // in place of the first with its id
      placed = true;
    } else {
      array.keep(i);  // later records with the id stay
    }
  }
  if (edit.put_text && !placed) array.append(std::move(*edit.put_text));
  array.finish();
  return parts.take();
}

std::string joined_store_text(const std::vector<kestrel::plugins::StoreTextPart>& parts) {
  std::string text;
  for (const auto& part : parts) {
    std::visit([&](const auto& piece) { text.append(piece); }, part);
  }
  return text;
}

}  // namespace mirel::frozen
