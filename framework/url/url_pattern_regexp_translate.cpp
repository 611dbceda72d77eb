// ECMAScript ("v" flag) to PCRE2 translation. The two dialects agree on most
// syntax; what differs is rewritten here:
//  - "." excludes all four ECMAScript line terminators;
//  - "\s"/"\S" use the ECMAScript white-space set;
//  - "\v", "\0", "\xHH", "\uHHHH" (with surrogate pairs), "\u{...}" become "\x{...}";
//  - numbered back references become "\g{n}";
//  - class set operations ("--", "&&") and nested classes become lookaheads;
//  - escapes, braces and quantifiers that ECMAScript rejects are rejected here,
//    where PCRE2 would accept them with another meaning.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/url/hex.h"
#include "framework/url/url_pattern_regexp.h"

namespace kestrel::url::pattern {

namespace {

// Written as items without brackets so it can be spliced into a bracket beside other members, as
// in "[\d" plus these items "]". It is also wrapped as "[...]" or "[^...]" for the top-level "\s"
// and "\S".
constexpr std::string_view kWhiteSpaceItems =
    "\\t\\n\\x{0b}\\f\\r\\x{feff}\\x{2028}\\x{2029}\\p{Zs}";
// Dot with the single-line flag, so it matches any code point including line terminators. In UTF
// mode it consumes a whole code point, not one byte. It is the body of negated set expressions and
// of "[^]".
constexpr std::string_view kAnyCodePoint = "(?s:.)";
// Bounds the recursion of character_class through class_operand, so deeply nested brackets give an
// error instead of exhausting the stack.
constexpr int kMaxClassNesting = 32;

// The do-while emits at least one digit, so 0 becomes "\x{0}" rather than "\x{}". For example,
// 0x2028 becomes "\x{2028}", with digits prepended from the low nibble up.
std::string hex_escape(uint32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  return "\\x{" + digits + "}";
}

// Both helpers rely on hex_digit_value returning a negative number for non-hex characters;
// hex_value must only be called after is_hex holds.
bool is_hex(char c) { return hex_digit_value(c) >= 0; }
uint32_t hex_value(char c) { return static_cast<uint32_t>(hex_digit_value(c)); }
bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The characters that may follow a backslash to stand for themselves outside classes.
bool is_syntax_char(char c) {
  return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
}
// Inside a "v"-flag class these may be escaped to stand for themselves.
bool is_class_reserved_punctuator(char c) {
  return std::string_view("&-!#%,:;<=>@`~").find(c) != std::string_view::npos;
}
// These must be escaped to appear literally inside a class; class_operand rejects them bare.
bool is_class_syntax_char(char c) {
  return std::string_view("()[]{}/-\\|").find(c) != std::string_view::npos;
}
// A doubled one of these, such as "&&" or "!!", is reserved inside a class and is rejected.
bool is_class_double_punctuator_char(char c) {
  return std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos;
}

// One member of a character class: either text that fits inside a PCRE2
// bracket ("a", "a-z", "\d") or a full expression matching one code point.
struct ClassItem {
  // False for nested classes, "\S" and similar, whose text is a complete expression that cannot be
  // pasted inside another bracket.
  bool bracket_member = true;
  std::string text;
  // Only single characters may be range endpoints; a finished range "a-z" clears this so it cannot
  // become an endpoint again.
  std::optional<uint32_t> single;  // set when the item is one character
};

enum class GroupKind { capturing, plain, lookaround };
struct GroupInfo {
  GroupKind kind;
  // Offset in out_ where a "(?:" wrapper is inserted if the group turns out to be a capturing
  // group followed by a zero-minimum quantifier.
  size_t out_start;  // where the group's "(" is in the output
  int ordinal;       // capture number, for capturing groups
};

// Single-pass recursive-descent translator. The input is read once through i_, and the PCRE2 text
// is appended to out_ as it goes; a Translator is meant to be run once.
class Translator {
 public:
  explicit Translator(std::string_view in) : in_(in) {}

  Result<std::string> run() {
    std::vector<GroupInfo> groups;
    // True when the output just written is an atom that a following quantifier may apply to.
    // Quantifiers, group openings, lookarounds, "|", "^", "$", "\b" and "\B" clear it.
    bool quantifiable = false;
    // The capturing group that was the last atom, if it was one.
    std::optional<GroupInfo> last_capture;
    int captures = 0;
    while (i_ < in_.size()) {
      const char c = in_[i_];
      if (c == '\\') {
        ++i_;
        auto e = top_level_escape(quantifiable);
        if (!e.ok()) return fail(e.error());
        last_capture.reset();
        continue;
      }
      // True for "?", "*" and braces starting with "{0", such as "{0,3}" or "{0,}". The exact
      // "{0}" is excluded.
      const bool min_zero_quantifier =
          c == '?' || c == '*' ||
          (c == '{' && in_.substr(i_, 3) != "{0}" && in_.substr(i_, 2) == "{0");
      // For example, "(a)?" produces "(a)" at out_start 0. "(?:" is inserted there and "(?C\"1\")"
      // plus ")" is appended, giving "(?:(a)(?C\"1\"))" before the "?" is copied. Enclosing groups
      // opened earlier, so their recorded offsets are not shifted.
      if (quantifiable && last_capture && min_zero_quantifier) {
        // ECMAScript rejects an iteration of an optional group that matches
        // the empty string (the group then stays unmatched); PCRE2 would
        // record an empty capture. A callout after the group restores the
        // ECMAScript outcome.
        out_.insert(last_capture->out_start, "(?:");
        out_ += "(?C\"" + std::to_string(last_capture->ordinal) + "\"))";
      }
      // The ")" case sets last_capture itself; every other token ends the chance that the previous
      // atom was a capturing group.
      if (c != ')') last_capture.reset();
      switch (c) {
        case '.':
          out_ += "[^\\n\\r\\x{2028}\\x{2029}]";
          ++i_;
          quantifiable = true;
          break;
        case '(': {
          const size_t start = out_.size();
          auto kind = group_open();
          if (!kind.ok()) return fail(kind.error());
          GroupInfo g{*kind, start, 0};
          if (*kind == GroupKind::capturing) g.ordinal = ++captures;
          groups.push_back(g);
          quantifiable = false;
          break;
        }
        case ')':
          if (groups.empty()) return error("unmatched \")\"");
          // Lookarounds are left unquantifiable, so "(?=a)*" is rejected as "nothing to repeat".
          quantifiable = groups.back().kind != GroupKind::lookaround;
          last_capture.reset();
          // Only a capturing group that was just closed can be the target of the empty-iteration
          // callout.
          if (groups.back().kind == GroupKind::capturing) last_capture = groups.back();
          groups.pop_back();
          out_ += ')';
          ++i_;
          break;
        case '[': {
          ++i_;
          auto cls = character_class(0);
          if (!cls.ok()) return fail(cls.error());
          out_ += *cls;
          quantifiable = true;
          break;
        }
        case '*':
        case '+':
        case '?':
          if (!quantifiable) return error("nothing to repeat");
          out_ += c;
          ++i_;
          // Copies an immediate "?" as the lazy marker, so "*?" stays one quantifier instead of
          // being read as a second repeat.
          lazy_suffix();
          quantifiable = false;
          break;
        case '{': {
          // The brace syntax is checked before quantifiability, so a malformed brace is reported
          // as a lone "{" even at the start of the pattern.
          auto q = brace_quantifier();
          if (!q.ok()) return fail(q.error());
          if (!quantifiable) return error("nothing to repeat");
          out_ += *q;
          lazy_suffix();
          quantifiable = false;
          break;
        }
        case '}':
        case ']':
          return error(std::string("lone \"") + c + "\"");
        case '|':
        case '^':
        case '$':
          out_ += c;
          ++i_;
          quantifiable = false;
          break;
        default:
          // A literal; a multi-byte UTF-8 sequence is copied whole so that a
          // following quantifier applies to the whole code point.
          out_ += c;
          ++i_;
          // Copies UTF-8 continuation bytes (10xxxxxx). For "é+" the two bytes C3 A9 are emitted
          // together before "+".
          while (i_ < in_.size() && (static_cast<unsigned char>(in_[i_]) & 0xC0) == 0x80)
            out_ += in_[i_++];
          quantifiable = true;
          break;
      }
    }
    // Each "(" pushes onto groups and each ")" pops, so a non-empty stack here means an opening
    // bracket was never closed.
    if (!groups.empty()) return error("unclosed group");
    return std::move(out_);
  }

 private:
  static Failure<std::string> error(const std::string& what) {
    return fail("invalid regular expression: " + what);
  }

  void lazy_suffix() {
    if (i_ < in_.size() && in_[i_] == '?') {
      out_ += '?';
      ++i_;
    }
  }

  // Copies a valid quantifier verbatim, since PCRE2 reads "{m}", "{m,}" and "{m,n}" the same way.
  // A missing minimum, as in "{,5}", fails, and so does anything not closed by "}".
  Result<std::string> brace_quantifier() {
    size_t j = i_ + 1;
    auto number = [&](std::string& digits) {
      while (j < in_.size() && in_[j] >= '0' && in_[j] <= '9') digits += in_[j++];
    };
    std::string min, max;
    number(min);
    bool comma = false;
    if (j < in_.size() && in_[j] == ',') {
      comma = true;
      ++j;
      number(max);
    }
    if (min.empty() || j >= in_.size() || in_[j] != '}')
      return error("lone \"{\" (write \"\\{\" for the character)");
    // Digit strings are compared by length first, then lexically, so large counts never overflow
    // an integer. "{10,9}" fails because "10" is longer than "9".
    if (!max.empty() && (min.size() > max.size() || (min.size() == max.size() && min > max)))
      return error("numbers out of order in {} quantifier");
    ++j;
    std::string q(in_.substr(i_, j - i_));
    (void)comma;
    i_ = j;
    return q;
  }

  // Reads after "(" and writes the group opening.
  Result<GroupKind> group_open() {
    ++i_;
    if (i_ >= in_.size() || in_[i_] != '?') {
      out_ += '(';
      return GroupKind::capturing;
    }
    const std::string_view rest = in_.substr(i_);
    // Longer forms like "?<=" are tried in this order before the named-group branch, so a
    // lookbehind is never taken for a group name.
    for (std::string_view form : {"?:", "?=", "?!", "?<=", "?<!"}) {
      if (rest.substr(0, form.size()) == form) {
        out_ += '(';
        out_ += form;
        i_ += form.size();
        return form == "?:" ? GroupKind::plain : GroupKind::lookaround;
      }
    }
    if (rest.substr(0, 2) == "?<") {
      size_t j = 2;
      while (j < rest.size() && rest[j] != '>') {
        if (!is_alnum(rest[j]) && rest[j] != '_')
          return error("group names may hold ASCII letters, digits and \"_\" only");
        ++j;
      }
      // Rejects an empty name "(?<>", a missing ">", and a name starting with a digit. A valid
      // "(?<id>" is copied unchanged because PCRE2 uses the same syntax.
      if (j == 2 || j >= rest.size() || (rest[2] >= '0' && rest[2] <= '9'))
        return error("invalid group name");
      out_ += '(';
      out_ += rest.substr(0, j + 1);
      i_ += j + 1;
      return GroupKind::capturing;
    }
    // Modifier groups such as "(?i:...)" and "(?-i:...)".
    size_t j = 1;
    bool dash = false;
    // Accepts flag letters with at most one "-", as in "(?i-s:". At least one character must
    // precede the ":" so that "(?:" cannot reach here.
    while (j < rest.size() &&
           (rest[j] == 'i' || rest[j] == 'm' || rest[j] == 's' || (rest[j] == '-' && !dash))) {
      if (rest[j] == '-') dash = true;
      ++j;
    }
    if (j > 1 && j < rest.size() && rest[j] == ':') {
      out_ += '(';
      out_ += rest.substr(0, j + 1);
      i_ += j + 1;
      return GroupKind::plain;
    }
    return error("unsupported group syntax \"(" + std::string(rest.substr(0, 3)) + "\"");
  }

  // Character escapes common to both contexts; `i_` is after the backslash.
  // Returns the code point, or nullopt when the escape is not a character escape.
  Result<std::optional<uint32_t>> character_escape() {
    const char c = in_[i_];
    switch (c) {
      case 'f':
        ++i_;
        return std::optional<uint32_t>(0x0C);
      case 'n':
        ++i_;
        return std::optional<uint32_t>(0x0A);
      case 'r':
        ++i_;
        return std::optional<uint32_t>(0x0D);
      case 't':
        ++i_;
        return std::optional<uint32_t>(0x09);
      case 'v':
        ++i_;
        return std::optional<uint32_t>(0x0B);
      case 'c':
        if (i_ + 1 < in_.size() && ((in_[i_ + 1] >= 'a' && in_[i_ + 1] <= 'z') ||
                                    (in_[i_ + 1] >= 'A' && in_[i_ + 1] <= 'Z'))) {
          // The control letter maps to its code modulo 32, so "\cA" and "\ca" both give 65 % 32 =
          // 1 (0x41 and 0x61 share the low five bits).
          const uint32_t v = static_cast<uint32_t>(in_[i_ + 1]) % 32;
          i_ += 2;
          return std::optional<uint32_t>(v);
        }
        return error("invalid escape \"\\c\"");
      case '0':
        // "\0" followed by a digit is rejected because it would be a legacy octal escape, which
        // the "v" flag forbids.
        if (i_ + 1 < in_.size() && in_[i_ + 1] >= '0' && in_[i_ + 1] <= '9')
          return error("invalid escape \"\\0\" followed by a digit");
        ++i_;
        return std::optional<uint32_t>(0);
      case 'x':
        // Exactly two hex digits are required; "\x4" fails rather than being read as a literal
        // "x".
        if (i_ + 2 < in_.size() && is_hex(in_[i_ + 1]) && is_hex(in_[i_ + 2])) {
          const uint32_t v = hex_value(in_[i_ + 1]) * 16 + hex_value(in_[i_ + 2]);
          i_ += 3;
          return std::optional<uint32_t>(v);
        }
        return error("invalid escape \"\\x\"");
      case 'u': {
        auto v = unicode_escape();
        if (!v.ok()) return fail(v.error());
        return std::optional<uint32_t>(*v);
      }
      default:
        break;
    }
    // An empty optional tells the caller the letter is not a character escape, so each context can
    // report or handle it its own way.
    return std::optional<uint32_t>();
  }

  Result<uint32_t> unicode_escape() {
    // i_ at 'u'
    if (i_ + 1 < in_.size() && in_[i_ + 1] == '{') {
      size_t j = i_ + 2;
      uint32_t v = 0;
      while (j < in_.size() && is_hex(in_[j])) {
        v = v * 16 + hex_value(in_[j]);
        // The range is checked after each digit, so a long run of hex digits stops before the
        // value can overflow uint32_t.
        if (v > 0x10FFFF) return error("\\u{...} escape out of range");
        ++j;
      }
      if (j == i_ + 2 || j >= in_.size() || in_[j] != '}') return error("invalid escape \"\\u{\"");
      i_ = j + 1;
      if (v >= 0xD800 && v <= 0xDFFF) return error("lone surrogates cannot be matched");
      return v;
    }
    auto four = [&](size_t at) -> std::optional<uint32_t> {
      if (at + 4 > in_.size()) return std::nullopt;
      uint32_t v = 0;
      for (size_t k = at; k < at + 4; ++k) {
        if (!is_hex(in_[k])) return std::nullopt;
        v = v * 16 + hex_value(in_[k]);
      }
      return v;
    };
    auto v = four(i_ + 1);
    if (!v) return error("invalid escape \"\\u\"");
    i_ += 5;
    if (*v >= 0xD800 && *v <= 0xDBFF && in_.substr(i_, 2) == "\\u") {
      if (auto low = four(i_ + 2); low && *low >= 0xDC00 && *low <= 0xDFFF) {
        i_ += 6;
        return 0x10000 + ((*v - 0xD800) << 10) + (*low - 0xDC00);
      }
    }
    // A surrogate that could not be paired is refused, since the subject is UTF-8 and can never
    // contain one.
    if (*v >= 0xD800 && *v <= 0xDFFF) return error("lone surrogates cannot be matched");
    return *v;
  }

  // "\p{...}" / "\P{...}"; `i_` at 'p' or 'P'.
  Result<std::string> property_escape() {
    const char kind = in_[i_];
    if (i_ + 1 >= in_.size() || in_[i_ + 1] != '{') return error("invalid property escape");
    const size_t close = in_.find('}', i_ + 2);
    if (close == std::string_view::npos) return error("invalid property escape");
    // The body is taken up to the first "}" and limited to letters, digits, "_" and "=", so
    // nothing it contains can break out of the emitted "\p{...}".
    std::string body(in_.substr(i_ + 2, close - i_ - 2));
    i_ = close + 1;
    for (char ch : body)
      if (!is_alnum(ch) && ch != '_' && ch != '=')
        return error("invalid property name \"" + body + "\"");
    const size_t eq = body.find('=');
    std::string translated = body;
    if (eq != std::string::npos) {
      const std::string name = body.substr(0, eq);
      const std::string value = body.substr(eq + 1);
      // Rewrites the ECMAScript property forms into PCRE2 forms: "gc=Lu" becomes "\p{Lu}",
      // "sc=Greek" becomes "\p{sc:Greek}" and "scx=Greek" becomes "\p{scx:Greek}". A bare name
      // such as "L" passes through unchanged.
      if (name == "General_Category" || name == "gc")
        translated = value;
      else if (name == "Script" || name == "sc")
        translated = "sc:" + value;
      else if (name == "Script_Extensions" || name == "scx")
        translated = "scx:" + value;
      else
        return error("unknown property \"" + name + "\"");
    }
    return std::string("\\") + kind + "{" + translated + "}";
  }

  Status top_level_escape(bool& quantifiable) {
    if (i_ >= in_.size()) return error("\"\\\" at the end");
    const char c = in_[i_];
    quantifiable = true;
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        out_ += '\\';
        out_ += c;
        ++i_;
        return {};
      case 'b':
      case 'B':
        out_ += '\\';
        out_ += c;
        ++i_;
        quantifiable = false;
        return {};
      case 's':
        out_ += "[" + std::string(kWhiteSpaceItems) + "]";
        ++i_;
        return {};
      case 'S':
        out_ += "[^" + std::string(kWhiteSpaceItems) + "]";
        ++i_;
        return {};
      case 'p':
      case 'P': {
        auto p = property_escape();
        if (!p.ok()) return fail(p.error());
        out_ += *p;
        return {};
      }
      case 'k': {
        // "\k<name>" is copied as written, since PCRE2 accepts the same named back-reference form.
        const size_t close = in_.find('>', i_);
        if (i_ + 1 >= in_.size() || in_[i_ + 1] != '<' || close == std::string_view::npos)
          return error("invalid escape \"\\k\"");
        out_ += "\\";
        out_ += in_.substr(i_, close - i_ + 1);
        i_ = close + 1;
        return {};
      }
      default:
        break;
    }
    // All following digits form one reference, so "\12" refers to group 12. "\g{12}" keeps PCRE2
    // from reading it as an octal escape.
    if (c >= '1' && c <= '9') {
      std::string digits;
      while (i_ < in_.size() && in_[i_] >= '0' && in_[i_] <= '9') digits += in_[i_++];
      out_ += "\\g{" + digits + "}";
      return {};
    }
    if (is_syntax_char(c)) {
      out_ += '\\';
      out_ += c;
      ++i_;
      return {};
    }
    auto ch = character_escape();
    if (!ch.ok()) return fail(ch.error());
    if (!*ch) return error(std::string("invalid escape \"\\") + c + "\"");
    // Every character escape is emitted as "\x{...}", so "\v" becomes "\x{b}" instead of PCRE2's
    // vertical-space class.
    out_ += hex_escape(**ch);
    return {};
  }

  // --- character classes ("v" flag) ---

  static std::string bracket_char(uint32_t c) {
    // ASCII letters and digits stay as they are; everything else is hex-escaped, so characters
    // like "]", "-" or "^" cannot change the meaning of the bracket they are placed in.
    if (c < 0x80 && is_alnum(static_cast<char>(c))) return std::string(1, static_cast<char>(c));
    return hex_escape(c);
  }

  static std::string as_expression(const ClassItem& item) {
    // A bracket member such as "a-z" or "\d" only works inside brackets, so it is wrapped as
    // "[a-z]" when it must stand alone.
    return item.bracket_member ? "[" + item.text + "]" : item.text;
  }

  // Reads one operand: a character, a class escape or a nested class.
  Result<ClassItem> class_operand(int depth) {
    if (i_ >= in_.size()) return error("unclosed character class");
    const char c = in_[i_];
    if (c == '[') {
      ++i_;
      auto nested = character_class(depth + 1);
      if (!nested.ok()) return fail(nested.error());
      return ClassItem{false, *nested, std::nullopt};
    }
    if (c == '\\') {
      ++i_;
      if (i_ >= in_.size()) return error("\"\\\" at the end");
      const char e = in_[i_];
      switch (e) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
          ++i_;
          return ClassItem{true, std::string("\\") + e, std::nullopt};
        case 's':
          ++i_;
          return ClassItem{true, std::string(kWhiteSpaceItems), std::nullopt};
        case 'S':
          ++i_;
          // Unlike "\s", this becomes a standalone negated bracket, which is then joined to the
          // rest of the class by alternation.
          return ClassItem{false, "[^" + std::string(kWhiteSpaceItems) + "]", std::nullopt};
        case 'p':
        case 'P': {
          auto p = property_escape();
          if (!p.ok()) return fail(p.error());
          return ClassItem{true, *p, std::nullopt};
        }
        case 'q':
          return error("strings in character classes (\"\\q{...}\") are not supported");
        case 'b':
          ++i_;
          return ClassItem{true, bracket_char(0x08), 0x08u};
        default:
          break;
      }
      if (is_syntax_char(e) || is_class_reserved_punctuator(e)) {
        ++i_;
        return ClassItem{true, bracket_char(static_cast<unsigned char>(e)),
                         static_cast<uint32_t>(static_cast<unsigned char>(e))};
      }
      auto ch = character_escape();
      if (!ch.ok()) return fail(ch.error());
      if (!*ch) return error(std::string("invalid escape \"\\") + e + "\" in a class");
      return ClassItem{true, bracket_char(**ch), **ch};
    }
    if (is_class_syntax_char(c))
      return error(std::string("\"") + c + "\" must be escaped in a class");
    if (is_class_double_punctuator_char(c) && i_ + 1 < in_.size() && in_[i_ + 1] == c)
      return error(std::string("\"") + c + c + "\" is reserved in a class");
    // A literal code point (UTF-8 in the source).
    uint32_t cp = static_cast<unsigned char>(c);
    size_t len = 1;
    if (cp >= 0x80) {
      // The sequence length comes from the lead byte. For "é" (C3 A9) the length is 2, the lead
      // contributes 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
      len = (cp & 0xE0) == 0xC0 ? 2 : (cp & 0xF0) == 0xE0 ? 3 : 4;
      cp &= len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07;
      for (size_t k = 1; k < len && i_ + k < in_.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(in_[i_ + k]) & 0x3F);
    }
    i_ += len;
    return ClassItem{true, bracket_char(cp), cp};
  }

  // Reads after "["; returns one expression matching one code point.
  Result<std::string> character_class(int depth) {
    if (depth > kMaxClassNesting) return error("character classes nested too deeply");
    bool negated = false;
    if (i_ < in_.size() && in_[i_] == '^') {
      negated = true;
      ++i_;
    }
    std::vector<ClassItem> items;
    enum class Op { none, union_, intersection, subtraction } op = Op::none;
    for (;;) {
      if (i_ >= in_.size()) return error("unclosed character class");
      if (in_[i_] == ']') {
        ++i_;
        break;
      }
      const std::string_view two = in_.substr(i_, 2);
      if (two == "&&" || two == "--") {
        const Op wanted = two == "&&" ? Op::intersection : Op::subtraction;
        // An operator may follow only the first operand, or repeat the same operator, so
        // "[a&&b&&c]" is accepted while "[ab&&c]" and "[a&&b--c]" fail.
        if (items.size() != 1 && op != wanted) return error("misplaced set operator");
        if (op != Op::none && op != wanted) return error("mixed set operators in a class");
        op = wanted;
        i_ += 2;
        auto operand = class_operand(depth);
        if (!operand.ok()) return fail(operand.error());
        items.push_back(std::move(*operand));
        continue;
      }
      // Once a class uses "&&" or "--", every further operand must come after another operator.
      if (op == Op::intersection || op == Op::subtraction)
        return error("expected a set operator or \"]\"");
      auto item = class_operand(depth);
      if (!item.ok()) return fail(item.error());
      // A range "a-z" (but not the operator "--").
      if (i_ + 1 < in_.size() && in_[i_] == '-' && in_[i_ + 1] != '-' && in_[i_ + 1] != ']') {
        if (!item->single) return error("invalid range in a class");
        ++i_;
        auto high = class_operand(depth);
        if (!high.ok()) return fail(high.error());
        if (!high->single) return error("invalid range in a class");
        if (*high->single < *item->single) return error("range out of order in a class");
        item = ClassItem{true, item->text + "-" + high->text, std::nullopt};
      }
      if (op == Op::none && !items.empty()) op = Op::union_;
      items.push_back(std::move(*item));
    }

    std::string set;
    if (op == Op::intersection || op == Op::subtraction) {
      std::string guards;
      for (size_t k = 1; k < items.size(); ++k)
        guards += (op == Op::intersection ? "(?=" : "(?!") + as_expression(items[k]) + ")";
      // Each further operand becomes a lookahead guard in front of the first. "[\w--\d]" becomes
      // "(?:(?![\d])[\w])"; with "&&" the guards use "(?=" instead.
      set = "(?:" + guards + as_expression(items[0]) + ")";
      // Negation checks the set with a negative lookahead and then consumes any single code point.
      if (negated) return "(?:(?!" + set + ")" + std::string(kAnyCodePoint) + ")";
      return set;
    }
    std::string bracket;
    std::vector<std::string> others;
    for (const ClassItem& item : items) {
      if (item.bracket_member)
        bracket += item.text;
      else
        others.push_back(item.text);
    }
    if (others.empty()) {
      // "[]" becomes "(?!)", which never matches, and "[^]" matches any one code point.
      if (bracket.empty()) return negated ? std::string(kAnyCodePoint) : std::string("(?!)");
      return std::string(negated ? "[^" : "[") + bracket + "]";
    }
    set = "(?:";
    bool first = true;
    // Bracket-compatible members share one bracket, and standalone expressions are joined to it by
    // "|". For example, "[a[b]]" becomes "(?:[a]|[b])".
    if (!bracket.empty()) {
      set += "[" + bracket + "]";
      first = false;
    }
    for (const std::string& o : others) {
      if (!first) set += "|";
      set += o;
      first = false;
    }
    set += ")";
    if (negated) return "(?:(?!" + set + ")" + std::string(kAnyCodePoint) + ")";
    return set;
  }

  // in_ is a view, so the text passed to the constructor must outlive the Translator.
  std::string_view in_;
  size_t i_ = 0;
  std::string out_;
};

}  // namespace

Result<std::string> translate_regexp(std::string_view ecmascript) {
  // A fresh Translator is built for each call because its cursor and output are consumed by run.
  return Translator(ecmascript).run();
}

}  // namespace kestrel::url::pattern
