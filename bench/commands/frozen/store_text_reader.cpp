/*
 * Parses one JSON text into a kestrel::Json tree by recursive descent. read_store_text builds a
 * Reader, whose read_document skips a byte-order mark, reads one value and requires that only
 * blanks follow. read_value picks the object, array, string, literal or number reader from the
 * first byte; all of them share the cursor p_ and leave it just past what they consumed.
 * Containers pass their depth down and throw TooDeep once it exceeds kMaxDepth, and
 * read_store_text turns that into nullopt, as it does any malformed text.
 */
#include "bench/commands/frozen/store_text_reader.h"

#include <string>

#include "bench/commands/frozen/json_number_value.h"
#include "bench/commands/frozen/json_scan.h"

namespace mirel::frozen {
namespace {

using kestrel::Json;

// Deeper nesting is refused, as the general reader refuses it.
constexpr int kMaxDepth = kestrel::kMaxJsonDepth;

// Thrown at any depth so that a too-deep document unwinds in one step instead of every level
// passing a result back; it is caught only in read_store_text.
struct TooDeep {};

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // nullopt: not JSON. Throws TooDeep past kMaxDepth.
  std::optional<Json> read_document() {
    p_ = json_scan::skip_byte_order_mark(p_, end_);
    Json value;
    if (!read_value(value, 0)) return std::nullopt;
    skip_blanks();
    // Text left over after the value, as in "1 2", makes the whole text not JSON.
    if (p_ != end_) return std::nullopt;
    return value;
  }

 private:
  void skip_blanks() { p_ = json_scan::skip_blanks(p_, end_); }

  bool literal(std::string_view word) { return json_scan::skip_word(p_, end_, word); }

  bool read_value(Json& out, int depth) {
    skip_blanks();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return read_object(out, depth + 1);
      case '[':
        return read_array(out, depth + 1);
      case '"': {
        std::string text;
        if (!read_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        return read_number(out);
    }
  }

  bool read_object(Json& out, int depth) {
    // depth counts the enclosing containers including this one, so the root object arrives with 1.
    // kMaxDepth nested containers are read, and one more throws.
    if (depth > kMaxDepth) throw TooDeep{};
    ++p_;  // '{'
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    if (json_scan::skip_empty_close(p_, end_, '}')) return true;
    for (;;) {
      skip_blanks();
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!read_string(key)) return false;
      skip_blanks();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      Json value;
      if (!read_value(value, depth)) return false;
      members.insert_or_assign(std::move(key), std::move(value));  // the later key counts
      const json_scan::AfterItem after = json_scan::step_after_item(p_, end_, '}');
      if (after != json_scan::AfterItem::more) return after == json_scan::AfterItem::closed;
    }
  }

  bool read_array(Json& out, int depth) {
    if (depth > kMaxDepth) throw TooDeep{};
    ++p_;  // '['
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    if (json_scan::skip_empty_close(p_, end_, ']')) return true;
    for (;;) {
      Json value;
      if (!read_value(value, depth)) return false;
      elements.push_back(std::move(value));
      const json_scan::AfterItem after = json_scan::step_after_item(p_, end_, ']');
      if (after != json_scan::AfterItem::more) return after == json_scan::AfterItem::closed;
    }
  }

  bool read_string(std::string& out) {
    ++p_;  // opening quotation mark
    // run marks where the bytes not yet copied to out begin. They are appended in one piece at an
    // escape or at the closing quote, so unescaped text is copied only once.
    const char* run = p_;
    for (;;) {
      p_ = json_scan::skip_plain(p_, end_);
      if (p_ == end_) return false;
      const auto c = static_cast<uint8_t>(*p_);
      if (c == '"') {
        out.append(run, p_);
        ++p_;
        return true;
      }
      // Raw control characters must be escaped inside JSON strings, so one here makes the text
      // invalid.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const std::size_t n = json_scan::utf8_length(p_, end_);
        if (n == 0) return false;
        p_ += n;
        continue;
      }
      if (c != '\\') {
        ++p_;
        continue;
      }
      out.append(run, p_);
      ++p_;
      if (p_ == end_) return false;
      // decode_escape appends the decoded character itself and leaves p_ just after the escape,
      // which is where the next run starts.
      if (json_scan::decode_escape(p_, end_, out) != json_scan::Escape::decoded) return false;
      run = p_;
    }
  }

  // JSON number grammar; integers that fit become integers, others doubles.
  bool read_number(Json& out) {
    return json_scan::read_number_value(p_, end_, out) == json_scan::Number::value;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<Json> read_store_text(std::string_view text) {
  try {
    return Reader(text).read_document();
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

}  // namespace mirel::frozen
