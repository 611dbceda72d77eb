#include "src/commands/store_salvage_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/url/hex.h"
#include "framework/url/utf8.h"
#include "src/commands/store_text_reader.h"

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
  explicit Salvager(std::string_view text) : text_(without_byte_order_mark(text)) {}

  std::optional<Json> read_document() {
    skip_blanks();
    if (at_end() || peek() != '{') return std::nullopt;
    Json root;
    read_object(root, 1);  // whatever the outcome, what was read stays
    return root;
  }

 private:
  bool at_end() const { return i_ >= text_.size(); }
  char peek() const { return text_[i_]; }
  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) ++i_;
  }
  bool skip(std::string_view word) {
    if (!text_.substr(i_).starts_with(word)) return false;
    i_ += word.size();
    return true;
  }

  // After an item of a container: nullopt when a comma says more follow.
  std::optional<Outcome> step_after_item(char close) {
    skip_blanks();
    if (skip(",")) return std::nullopt;
    return skip(std::string_view(&close, 1)) ? Outcome::value : Outcome::broken;
  }

  // A value left open where reading ended stays only when it is an array.
  static bool keep(Outcome read, const Json& value) {
    return read == Outcome::value || (read == Outcome::broken && value.is_array());
  }

  Outcome read_value(Json& out, int depth) {
    skip_blanks();
    if (at_end()) return Outcome::broken;
    switch (peek()) {
      case '{':
      case '[':
        if (depth >= kestrel::kMaxJsonDepth) return skip_container();
        return peek() == '{' ? read_object(out, depth + 1) : read_array(out, depth + 1);
      case '"': {
        std::string text;
        const Outcome read = read_string(text);
        if (read == Outcome::value) out = std::move(text);
        return read;
      }
      case 't':
        out = true;
        return skip("true") ? Outcome::value : Outcome::broken;
      case 'f':
        out = false;
        return skip("false") ? Outcome::value : Outcome::broken;
      case 'n':
        out = nullptr;
        return skip("null") ? Outcome::value : Outcome::broken;
      default:
        return read_number(out);
    }
  }

  Outcome read_object(Json& out, int depth) {
    ++i_;  // past the "{" that read_value saw
    out = Json::object();
    skip_blanks();
    if (skip("}")) return Outcome::value;
    for (;;) {
      skip_blanks();
      if (at_end() || peek() != '"') return Outcome::broken;
      std::string key;
      const Outcome key_read = read_string(key);
      if (key_read == Outcome::broken) return Outcome::broken;
      skip_blanks();
      if (!skip(":")) return Outcome::broken;
      Json value;
      const Outcome value_read = read_value(value, depth);
      if (key_read == Outcome::value && keep(value_read, value)) {
        out[key] = std::move(value);  // the later key counts
      }
      if (value_read == Outcome::broken) return Outcome::broken;
      if (const auto done = step_after_item('}')) return *done;
    }
  }

  Outcome read_array(Json& out, int depth) {
    ++i_;  // past the "[" that read_value saw
    out = Json::array();
    skip_blanks();
    if (skip("]")) return Outcome::value;
    for (;;) {
      Json value;
      const Outcome read = read_value(value, depth);
      if (keep(read, value)) out.push_back(std::move(value));
      if (read == Outcome::broken) return Outcome::broken;
      if (const auto done = step_after_item(']')) return *done;
    }
  }

  // Steps over an array or object nested too deep to be kept, without
  // recursion: brackets are counted, strings stepped over.
  Outcome skip_container() {
    int open = 0;
    while (!at_end()) {
      const char c = peek();
      if (c == '"') {
        std::string ignored;
        if (read_string(ignored) == Outcome::broken) return Outcome::broken;
        continue;
      }
      ++i_;
      if (c == '[' || c == '{') ++open;
      if ((c == ']' || c == '}') && --open == 0) return Outcome::unreadable;
    }
    return Outcome::broken;
  }

  // The four hex digits of a \u escape at i_, or -1 (i_ stays then).
  int32_t read_hex4() {
    if (text_.size() - i_ < 4) return -1;
    int32_t code = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = kestrel::url::hex_digit_value(text_[i_ + k]);
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    i_ += 4;
    return code;
  }

  // A \u escape after its "u": false for one without four hex digits. A lone
  // surrogate becomes U+FFFD; an escape after a high surrogate that does not
  // complete the pair is left for the next step.
  bool read_unicode_escape(std::string& out) {
    int32_t code = read_hex4();
    if (code < 0) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      const size_t after_high = i_;
      const int32_t low = skip("\\u") ? read_hex4() : -1;
      if (low < 0xDC00 || low > 0xDFFF) {
        i_ = after_high;
        code = 0xFFFD;
      } else {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    kestrel::url::append_utf8(out, static_cast<char32_t>(code));
    return true;
  }

  Outcome read_string(std::string& out) {
    ++i_;  // the opening quotation mark
    bool readable = true;
    for (;;) {
      if (at_end()) return Outcome::broken;
      const char c = peek();
      if (c == '"') {
        ++i_;
        return readable ? Outcome::value : Outcome::unreadable;
      }
      if (static_cast<uint8_t>(c) >= 0x80) {
        const size_t n = kestrel::url::utf8_sequence_length(text_, i_);
        out.append(n == 0 ? kReplacement : text_.substr(i_, n));
        i_ += n == 0 ? 1 : n;
        continue;
      }
      ++i_;
      if (c != '\\') {  // a raw control character: kept as it stands
        out.push_back(c);
        continue;
      }
      if (at_end()) return Outcome::broken;
      const char letter = text_[i_++];
      constexpr std::string_view kLetters = "\"\\/bfnrt";
      constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
      if (const size_t k = kLetters.find(letter); k != std::string_view::npos) {
        out.push_back(kMeanings[k]);
      } else if (letter != 'u' || !read_unicode_escape(out)) {
        readable = false;
      }
    }
  }

  // The JSON number grammar; a number out of range cannot be kept.
  Outcome read_number(Json& out) {
    const size_t start = i_;
    auto digits = [&] {
      const size_t from = i_;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
      return i_ > from;
    };
    skip("-");
    if (skip("0")) {
    } else if (at_end() || peek() < '1' || peek() > '9' || !digits()) {
      return Outcome::broken;
    }
    if (skip(".") && !digits()) return Outcome::broken;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++i_;
      if (!skip("+")) skip("-");
      if (!digits()) return Outcome::broken;
    }
    auto value = kestrel::parse_json(text_.substr(start, i_ - start));
    if (!value) return Outcome::unreadable;
    out = std::move(*value);
    return Outcome::value;
  }

  std::string_view text_;
  size_t i_ = 0;
};

}  // namespace

std::optional<Json> salvage_store_text(std::string_view text) {
  return Salvager(text).read_document();
}

}  // namespace mirel
