#include "src/commands/store_salvage_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    skip_blanks();
    if (p_ == end_ || *p_ != '{') return std::nullopt;
    Json root;
    read_object(root, 1);  // whatever the outcome, what was read stays
    return root;
  }

 private:
  void skip_blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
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
    skip_blanks();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return Outcome::value;
    }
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
      skip_blanks();
      if (p_ == end_) return Outcome::broken;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return Outcome::value;
      }
      return Outcome::broken;
    }
  }

  Outcome read_array(Json& out, int depth) {
    ++p_;  // '['
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skip_blanks();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return Outcome::value;
    }
    for (;;) {
      Json value;
      const Outcome read = read_value(value, depth);
      if (read == Outcome::value || (read == Outcome::broken && keep_partial(value))) {
        elements.push_back(std::move(value));
      }
      if (read == Outcome::broken) return Outcome::broken;
      skip_blanks();
      if (p_ == end_) return Outcome::broken;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return Outcome::value;
      }
      return Outcome::broken;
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

  static void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // The code point of the \u escape at p_ (after the backslash and "u").
  // Unpaired surrogates give U+FFFD; a second escape that does not complete
  // a pair is left for the next step.
  bool read_unicode_escape(std::string& out) {
    uint32_t code = 0;
    if (!json_scan::read_hex4(p_, end_, code)) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      const char* after_high = p_;
      uint32_t low = 0;
      if (literal("\\u") && json_scan::read_hex4(p_, end_, low) && low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        return true;
      }
      p_ = after_high;
      out.append(kReplacement);
      return true;
    }
    if (code >= 0xDC00 && code <= 0xDFFF) {
      out.append(kReplacement);
      return true;
    }
    append_utf8(out, code);
    return true;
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
      const char escape = *p_++;
      switch (escape) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          if (!read_unicode_escape(out)) readable = false;
          break;
        default:
          readable = false;
          break;
      }
      run = p_;
    }
  }

  // Integers that fit become integers, others doubles; a number out of range
  // cannot be kept.
  Outcome read_number(Json& out) {
    const char* start = p_;
    const bool negative = p_ != end_ && *p_ == '-';
    bool integer = true;
    if (!json_scan::scan_number(p_, end_, integer)) return Outcome::broken;
    if (integer) {
      if (negative) {
        int64_t value = 0;
        auto [end, error] = std::from_chars(start, p_, value);
        if (error == std::errc() && end == p_) {
          out = value;
          return Outcome::value;
        }
      } else {
        uint64_t value = 0;
        auto [end, error] = std::from_chars(start, p_, value);
        if (error == std::errc() && end == p_) {
          out = value;
          return Outcome::value;
        }
      }
    }
    const std::string digits(start, p_);
    const double value = std::strtod(digits.c_str(), nullptr);
    if (!std::isfinite(value)) return Outcome::unreadable;
    out = value;
    return Outcome::value;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<Json> salvage_store_text(std::string_view text) {
  return Salvager(text).read_document();
}

}  // namespace mirel
