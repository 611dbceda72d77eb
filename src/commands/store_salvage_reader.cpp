#include "src/commands/store_salvage_reader.h"

#include <string>

#include "src/commands/json_number_value.h"
#include "src/commands/json_scan.h"

namespace mirel {
namespace {

using kestrel::Json;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

enum class Outcome {
  value,       // read whole
  unreadable,  // stepped over, but its value cannot be had: left out
  broken,      // the text stops being JSON here; reading ends
};

class Salvager {
 public:
  explicit Salvager(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Json> read_document() {
    p_ = json_scan::skip_byte_order_mark(p_, end_);
    skip_blanks();
    if (p_ == end_ || *p_ != '{') return std::nullopt;
    Json root;
    read_object(root, 1);  // whatever the outcome, what was read stays
    return root;
  }

 private:
  void skip_blanks() { p_ = json_scan::skip_blanks(p_, end_); }

  bool literal(std::string_view word) { return json_scan::skip_word(p_, end_, word); }

  // The outcome of a container at the comma or closing bracket after one of
  // its items: nullopt when more follow.
  std::optional<Outcome> step_after_item(char close) {
    switch (json_scan::step_after_item(p_, end_, close)) {
      case json_scan::AfterItem::more:
        return std::nullopt;
      case json_scan::AfterItem::closed:
        return Outcome::value;
      case json_scan::AfterItem::broken:
        break;
    }
    return Outcome::broken;
  }

  // A value left open where reading ended stays only when it is an array.
  static bool keep_partial(const Json& value) { return value.is_array(); }

  Outcome read_value(Json& out, int depth) {
    skip_blanks();
    if (p_ == end_) return Outcome::broken;
    switch (*p_) {
      case '{':
        if (depth >= kestrel::kMaxJsonDepth) return skip_container();
        return read_object(out, depth + 1);
      case '[':
        if (depth >= kestrel::kMaxJsonDepth) return skip_container();
        return read_array(out, depth + 1);
      case '"': {
        std::string text;
        const Outcome read = read_string(text);
        if (read == Outcome::value) out = std::move(text);
        return read;
      }
      case 't':
        out = true;
        return literal("true") ? Outcome::value : Outcome::broken;
      case 'f':
        out = false;
        return literal("false") ? Outcome::value : Outcome::broken;
      case 'n':
        out = nullptr;
        return literal("null") ? Outcome::value : Outcome::broken;
      default:
        return read_number(out);
    }
  }

  Outcome read_object(Json& out, int depth) {
    ++p_;  // '{'
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    if (json_scan::skip_empty_close(p_, end_, '}')) return Outcome::value;
    for (;;) {
      skip_blanks();
      if (p_ == end_ || *p_ != '"') return Outcome::broken;
      std::string key;
      const Outcome key_read = read_string(key);
      if (key_read == Outcome::broken) return Outcome::broken;
      skip_blanks();
      if (p_ == end_ || *p_ != ':') return Outcome::broken;
      ++p_;
      Json value;
      const Outcome value_read = read_value(value, depth);
      if (key_read == Outcome::value) {
        if (value_read == Outcome::value ||
            (value_read == Outcome::broken && keep_partial(value))) {
          members.insert_or_assign(std::move(key), std::move(value));  // the later key counts
        }
      }
      if (value_read == Outcome::broken) return Outcome::broken;
      if (const auto done = step_after_item('}')) return *done;
    }
  }

  Outcome read_array(Json& out, int depth) {
    ++p_;  // '['
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    if (json_scan::skip_empty_close(p_, end_, ']')) return Outcome::value;
    for (;;) {
      Json value;
      const Outcome read = read_value(value, depth);
      if (read == Outcome::value || (read == Outcome::broken && keep_partial(value))) {
        elements.push_back(std::move(value));
      }
      if (read == Outcome::broken) return Outcome::broken;
      if (const auto done = step_after_item(']')) return *done;
    }
  }

  // Steps over an array or object nested too deep to be kept, without
  // recursion: brackets are counted, strings stepped over.
  Outcome skip_container() {
    int open = 0;
    while (p_ != end_) {
      const char c = *p_;
      if (c == '"') {
        std::string ignored;
        if (read_string(ignored) == Outcome::broken) return Outcome::broken;
        continue;
      }
      ++p_;
      if (c == '[' || c == '{') {
        ++open;
      } else if (c == ']' || c == '}') {
        if (--open == 0) return Outcome::unreadable;
      }
    }
    return Outcome::broken;
  }

  Outcome read_string(std::string& out) {
    ++p_;  // opening quotation mark
    bool readable = true;
    const char* run = p_;
    for (;;) {
      p_ = json_scan::skip_plain(p_, end_);
      if (p_ == end_) return Outcome::broken;
      const auto c = static_cast<uint8_t>(*p_);
      if (c == '"') {
        out.append(run, p_);
        ++p_;
        return readable ? Outcome::value : Outcome::unreadable;
      }
      if (c >= 0x80) {
        const std::size_t n = json_scan::utf8_length(p_, end_);
        if (n != 0) {
          p_ += n;
          continue;
        }
        out.append(run, p_);
        out.append(kReplacement);
        ++p_;
        run = p_;
        continue;
      }
      if (c != '\\') {  // a raw control character: kept as it stands
        ++p_;
        continue;
      }
      out.append(run, p_);
      ++p_;
      if (p_ == end_) return Outcome::broken;
      switch (json_scan::decode_escape(p_, end_, out)) {
        case json_scan::Escape::decoded:
          break;
        case json_scan::Escape::lone_surrogate:
          // U+FFFD; a second escape that does not complete the pair is left
          // for the next step.
          out.append(kReplacement);
          break;
        case json_scan::Escape::unknown:
          readable = false;
          break;
      }
      run = p_;
    }
  }

  // Integers that fit become integers, others doubles; a number out of range
  // cannot be kept.
  Outcome read_number(Json& out) {
    switch (json_scan::read_number_value(p_, end_, out)) {
      case json_scan::Number::value:
        return Outcome::value;
      case json_scan::Number::out_of_range:
        return Outcome::unreadable;
      case json_scan::Number::not_number:
        break;
    }
    return Outcome::broken;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<Json> salvage_store_text(std::string_view text) {
  return Salvager(text).read_document();
}

}  // namespace mirel
