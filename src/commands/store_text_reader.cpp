#include "src/commands/store_text_reader.h"

#include "src/commands/json_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mirel {
namespace {

using kestrel::Json;

// Deeper nesting is refused, as the general reader refuses it.
constexpr int kMaxDepth = kestrel::kMaxJsonDepth;

struct TooDeep {};

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // nullopt: not JSON. Throws TooDeep past kMaxDepth.
  std::optional<Json> read_document() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    Json value;
    if (!read_value(value, 0)) return std::nullopt;
    skip_blanks();
    if (p_ != end_) return std::nullopt;
    return value;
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
    if (depth > kMaxDepth) throw TooDeep{};
    ++p_;  // '{'
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skip_blanks();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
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
      skip_blanks();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      return false;
    }
  }

  bool read_array(Json& out, int depth) {
    if (depth > kMaxDepth) throw TooDeep{};
    ++p_;  // '['
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skip_blanks();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      Json value;
      if (!read_value(value, depth)) return false;
      elements.push_back(std::move(value));
      skip_blanks();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      return false;
    }
  }

  bool read_hex4(uint32_t& code) { return json_scan::read_hex4(p_, end_, code); }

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

  bool read_string(std::string& out) {
    ++p_;  // opening quotation mark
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
        case 'u': {
          uint32_t code = 0;
          if (!read_hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a lone low surrogate
          if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (!literal("\\u") || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default:
          return false;
      }
      run = p_;
    }
  }

  // JSON number grammar; integers that fit become integers, others doubles.
  bool read_number(Json& out) {
    const char* start = p_;
    const bool negative = p_ != end_ && *p_ == '-';
    bool integer = true;
    if (!json_scan::scan_number(p_, end_, integer)) return false;
    if (integer) {
      if (negative) {
        int64_t value = 0;
        auto [end, error] = std::from_chars(start, p_, value);
        if (error == std::errc() && end == p_) {
          out = value;
          return true;
        }
      } else {
        uint64_t value = 0;
        auto [end, error] = std::from_chars(start, p_, value);
        if (error == std::errc() && end == p_) {
          out = value;
          return true;
        }
      }
    }
    // The general reader's conversion (strtod), so that both agree on every digit.
    const std::string digits(start, p_);
    const double value = std::strtod(digits.c_str(), nullptr);
    if (!std::isfinite(value)) return false;  // refused as an overflow there too
    out = value;
    return true;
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

}  // namespace mirel
