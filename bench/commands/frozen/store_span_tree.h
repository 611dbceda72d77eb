// The store file as a tree of spans into its text: every value's token
// without decoding or copying anything, for reading large files quickly. It
// accepts exactly the texts that read_store_text accepts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mirel::frozen {

struct SpanNode {
  enum class Kind : uint8_t { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  // A string whose text is already in the compact writer's escaping, and a
  // key without escapes: both can be used as they stand.
  bool plain = true;
  bool key_plain = true;
  uint32_t begin = 0;  // the token's text; strings with their quotation marks
  uint32_t length = 0;
  uint32_t key_begin = 0;  // a member's key token, with its quotation marks
  uint32_t key_length = 0;
  uint32_t count = 0;  // children of an array or object; the first is the next node
  uint32_t next = 0;   // the next sibling; 0 for none
};

struct SpanTree {
  std::string_view text;
  std::vector<SpanNode> nodes;  // in document order; nodes[0] is the root

  std::string_view token(const SpanNode& node) const {
    return text.substr(node.begin, node.length);
  }
  std::string_view key(const SpanNode& node) const {
    return text.substr(node.key_begin, node.key_length);
  }
  // Children: first_child(i) and then .next, `count` of them.
  static uint32_t first_child(uint32_t index) { return index + 1; }
};

enum class SpanTreeResult { ok, not_json, too_deep };

SpanTreeResult build_span_tree(std::string_view text, SpanTree& tree);

}  // namespace mirel::frozen
