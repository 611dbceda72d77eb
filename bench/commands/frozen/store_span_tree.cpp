#include "bench/commands/frozen/store_span_tree.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "bench/commands/frozen/json_scan.h"
#include "framework/base/json.h"

namespace mirel::frozen {
namespace {

// As deep as read_store_text reads.
constexpr int kMaxDepth = kestrel::kMaxJsonDepth;

class SpanReader {
 public:
  SpanReader(std::string_view text, SpanTree& tree)
      : base_(text.data()), p_(text.data()), end_(text.data() + text.size()), tree_(tree) {}

  SpanTreeResult read_document() {
    p_ = json_scan::skip_byte_order_mark(p_, end_);
    if (!read_value(0)) return too_deep_ ? SpanTreeResult::too_deep : SpanTreeResult::not_json;
    skip_blanks();
    return p_ == end_ ? SpanTreeResult::ok : SpanTreeResult::not_json;
  }

 private:
  void skip_blanks() { p_ = json_scan::skip_blanks(p_, end_); }

  bool literal(std::string_view word) { return json_scan::skip_word(p_, end_, word); }

  uint32_t offset(const char* at) const { return static_cast<uint32_t>(at - base_); }

  // Appends the node of the value at p_; false when the text is not JSON.
  bool read_value(int depth) {
    skip_blanks();
    if (p_ == end_) return false;
    const uint32_t index = static_cast<uint32_t>(tree_.nodes.size());
    tree_.nodes.emplace_back();
    const char* start = p_;
    SpanNode::Kind kind = SpanNode::Kind::null;
    bool plain = true;
    bool ok = false;
    switch (*p_) {
      case '{':
        kind = SpanNode::Kind::object;
        ok = read_container(index, depth + 1, '}', true);
        break;
      case '[':
        kind = SpanNode::Kind::array;
        ok = read_container(index, depth + 1, ']', false);
        break;
      case '"':
        kind = SpanNode::Kind::string;
        ok = read_string(plain);
        break;
      case 't':
        kind = SpanNode::Kind::boolean;
        ok = literal("true");
        break;
      case 'f':
        kind = SpanNode::Kind::boolean;
        ok = literal("false");
        break;
      case 'n':
        ok = literal("null");
        break;
      default:
        kind = SpanNode::Kind::number;
        ok = read_number();
        break;
    }
    if (!ok) return false;
    SpanNode& node = tree_.nodes[index];
    node.kind = kind;
    node.plain = plain;
    node.begin = offset(start);
    node.length = offset(p_) - node.begin;
    return true;
  }

  bool read_container(uint32_t index, int depth, char close, bool members) {
    if (depth > kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    ++p_;
    if (json_scan::skip_empty_close(p_, end_, close)) return true;
    uint32_t previous = 0;
    uint32_t count = 0;
    for (;;) {
      const char* key_start = nullptr;
      const char* key_end = nullptr;
      bool key_plain = true;
      if (members) {
        skip_blanks();
        if (p_ == end_ || *p_ != '"') return false;
        key_start = p_;
        bool ignored = true;
        if (!read_string(ignored)) return false;
        key_end = p_;
        key_plain =
            std::memchr(key_start, '\\', static_cast<std::size_t>(key_end - key_start)) == nullptr;
        skip_blanks();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
      }
      const uint32_t child = static_cast<uint32_t>(tree_.nodes.size());
      if (!read_value(depth)) return false;
      if (members) {
        SpanNode& node = tree_.nodes[child];
        node.key_begin = offset(key_start);
        node.key_length = offset(key_end) - node.key_begin;
        node.key_plain = key_plain;
      }
      if (count != 0) tree_.nodes[previous].next = child;
      previous = child;
      ++count;
      switch (json_scan::step_after_item(p_, end_, close)) {
        case json_scan::AfterItem::more:
          continue;
        case json_scan::AfterItem::closed:
          tree_.nodes[index].count = count;
          return true;
        case json_scan::AfterItem::broken:
          return false;
      }
    }
  }

  // Validates a string token; `plain` stays true only when every escape is
  // the one the compact writer uses for that character. The common bytes
  // (plain runs, one-letter escapes, two-byte UTF-8) are taken in the loop;
  // the rest one at a time by read_special.
  bool read_string(bool& plain) {
    const char* p = p_ + 1;
    const char* const end = end_;
#if defined(__SSE2__)
    // Long strings a block of 64 bytes at a time: the bytes to look at come
    // from one mask, without a new load for each of them.
    while (end - p >= 64) {
      const char* const block = p;
      uint64_t mask = json_scan::special_mask64(block);
      p = block + 64;
      while (mask != 0) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(mask));
        const char* const at = block + i;
        const auto c = static_cast<uint8_t>(*at);
        size_t taken = 0;
        if (c == '"') {
          p_ = at + 1;
          return true;
        }
        if (c >= 0xC2 && c <= 0xDF && end - at >= 2 &&
            (static_cast<uint8_t>(at[1]) & 0xC0) == 0x80) {
          taken = 2;  // the common case of non-ASCII text, taken in line
        } else if (c >= 0x80) {
          taken = json_scan::utf8_length(at, end);
          if (taken == 0) return false;
        } else if (c == '\\' && end - at >= 2 && kPlainEscape[static_cast<uint8_t>(at[1])]) {
          taken = 2;
        } else {
          p_ = at;
          if (!read_special(plain)) return false;
          taken = static_cast<size_t>(p_ - at);
        }
        if (i + taken >= 64) {
          p = at + taken;  // runs into the next block
          break;
        }
        mask &= ~uint64_t{0} << (i + taken);
      }
    }
#endif
    for (;;) {
      p = json_scan::skip_plain(p, end);
      if (p == end) return false;
      const auto c = static_cast<uint8_t>(*p);
      if (c == '"') {
        p_ = p + 1;
        return true;
      }
      if (end - p >= 2) {
        const auto next = static_cast<uint8_t>(p[1]);
        if ((c == '\\' && kPlainEscape[next]) ||
            (c >= 0xC2 && c <= 0xDF && (next & 0xC0) == 0x80)) {
          p += 2;
          continue;
        }
      }
      p_ = p;
      if (!read_special(plain)) return false;
      p = p_;
    }
  }

  // The escapes that the compact writer uses as they are.
  static constexpr auto kPlainEscape = [] {
    std::array<bool, 256> table{};
    for (const char c : {'"', '\\', 'b', 'f', 'n', 'r', 't'}) {
      table[static_cast<uint8_t>(c)] = true;
    }
    return table;
  }();

  // One byte at p_ that is not plain string text and not a quotation mark:
  // a control character (refused), a UTF-8 sequence or an escape.
  bool read_special(bool& plain) {
    const auto c = static_cast<uint8_t>(*p_);
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const std::size_t n = json_scan::utf8_length(p_, end_);
      if (n == 0) return false;
      p_ += n;
      return true;
    }
    ++p_;  // the backslash
    if (p_ == end_) return false;
    const char escape = *p_++;
    switch (escape) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        return true;
      case '/':
        plain = false;
        return true;
      case 'u': {
        const char* digits = p_;
        uint32_t code = 0;
        if (json_scan::read_unicode_escape(p_, end_, code) != json_scan::Escape::decoded) {
          return false;
        }
        if (code >= 0x10000) {  // a surrogate pair
          plain = false;
          return true;
        }
        const bool short_form =
            code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0C || code == 0x0D;
        const bool lower = std::memcmp(digits, "00", 2) == 0 &&
                           (digits[2] == '0' || digits[2] == '1') &&
                           !(digits[3] >= 'A' && digits[3] <= 'F');
        if (code >= 0x20 || short_form || !lower) plain = false;
        return true;
      }
      default:
        return false;
    }
  }

  bool read_number() {
    const char* start = p_;
    bool integer = true;
    if (!json_scan::scan_number(p_, end_, integer)) return false;
    // An integer too large for 64 bits is read as a double, which may overflow.
    if (integer && p_ - start < 19) return true;
    const std::string digits(start, p_);
    return std::isfinite(std::strtod(digits.c_str(), nullptr));
  }

  const char* base_;
  const char* p_;
  const char* end_;
  SpanTree& tree_;
  bool too_deep_ = false;
};

}  // namespace

SpanTreeResult build_span_tree(std::string_view text, SpanTree& tree) {
  tree.text = text;
  tree.nodes.clear();
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return SpanTreeResult::too_deep;
  tree.nodes.reserve(text.size() / 48 + 16);
  return SpanReader(text, tree).read_document();
}

}  // namespace mirel::frozen
