/*
 * Splits a pattern's code points into tokens in one left-to-right pass. The Tokenizer keeps two
 * cursors: index_ marks where the current token starts, and next_index_ is the read position.
 * next() and at() move only next_index_, while add() records a token at index_, copies its value
 * as UTF-8 and then moves index_ on. The name and regexp scanners read ahead with at() before they
 * fix a token's length. Under the strict policy a malformed piece ends the run with an error;
 * under the lenient policy it becomes an invalid_char token and scanning goes on.
 */
#include "framework/url/url_pattern_tokenizer.h"

#include <optional>

#include "framework/url/url_pattern_text.h"

namespace kestrel::url::pattern {

namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      // Each round starts reading at the start of the token.
      next_index_ = index_;
      const char32_t c = next();
      if (c == '*') {
        add_default(TokenType::asterisk);
      } else if (c == '+' || c == '?') {
        add_default(TokenType::other_modifier);
      } else if (c == '\\') {
        if (index_ == input_.size() - 1) {
          // For a trailing backslash, the invalid_char value is the backslash alone, and scanning
          // ends after it.
          if (auto e = error(next_index_, index_, "a pattern cannot end with \"\\\""); !e.ok())
            return fail(e.error());
          continue;
        }
        const size_t escaped_index = next_index_;
        next();
        // The token's index is the backslash, but its value is only the escaped code point; index_
        // moves past both.
        add(TokenType::escaped_char, next_index_, escaped_index, next_index_ - escaped_index);
      } else if (c == '{') {
        add_default(TokenType::open);
      } else if (c == '}') {
        add_default(TokenType::close);
      } else if (c == ':') {
        if (auto e = name(); !e.ok()) return fail(e.error());
      } else if (c == '(') {
        if (auto e = regexp(); !e.ok()) return fail(e.error());
      } else {
        add_default(TokenType::character);
      }
    }
    // The end token has an empty value and sits at the input length, so the list is never empty.
    add(TokenType::end, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  char32_t next() { return input_[next_index_++]; }
  char32_t at(size_t position) {
    next_index_ = position;
    return next();
  }

  void add(TokenType type, size_t next_position, size_t value_position, size_t value_length) {
    tokens_.push_back(Token{type, index_, to_utf8(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_default(TokenType type) { add(type, next_index_, index_, next_index_ - index_); }

  Status error(size_t next_position, size_t value_position, const char* what) {
    // Strict: fails without adding a token, and run() stops.
    if (policy_ == TokenizePolicy::strict) return fail(std::string("invalid pattern: ") + what);
    // Lenient: for ":" with no name, value_position is the colon and next_position is just after
    // it, so the token holds ":" and scanning resumes after the colon.
    add(TokenType::invalid_char, next_position, value_position, next_position - value_position);
    return {};
  }

  Status name() {
    const size_t name_start = next_index_;
    size_t position = name_start;
    while (position < input_.size()) {
      const char32_t c = at(position);
      // Only the first code point must be an identifier start; at() moves next_index_ past c, so
      // position advances by one.
      if (!is_valid_name_code_point(c, position == name_start)) break;
      position = next_index_;
    }
    // For example ":1": '1' is not ID_Start, so position stays at name_start.
    if (position <= name_start) return error(name_start, index_, "\":\" without a group name");
    add(TokenType::name, position, name_start, position - name_start);
    return {};
  }

  Status regexp() {
    int depth = 1;
    const size_t start = next_index_;
    size_t position = start;
    std::optional<const char*> problem;
    while (position < input_.size()) {
      char32_t c = at(position);
      if (c > 0x7F) {
        problem = "a regexp group may hold ASCII characters only";
        break;
      }
      // "(?" is rejected only at the very start; a "?" after a nested "(" is allowed.
      if (position == start && c == '?') {
        problem = "a regexp group cannot start with \"?\"";
        break;
      }
      if (c == '\\') {
        if (position == input_.size() - 1) {
          problem = "a regexp group cannot end with \"\\\"";
          break;
        }
        // The escaped code point is skipped, so "\)" never closes the group.
        c = next();
        if (c > 0x7F) {
          problem = "a regexp group may hold ASCII characters only";
          break;
        }
        position = next_index_;
        continue;
      }
      if (c == ')') {
        if (--depth == 0) {
          position = next_index_;
          break;
        }
      } else if (c == '(') {
        ++depth;
        // A "(" as the last code point leaves depth above zero with nothing left to close it.
        if (position == input_.size() - 1) {
          problem = "unclosed regexp group";
          break;
        }
        const size_t temporary = next_index_;
        if (next() != '?') {
          problem = "capturing groups are not allowed inside a regexp group";
          break;
        }
        // Rewinds so that the "?" is scanned by the loop like any other code point.
        next_index_ = temporary;
      }
      position = next_index_;
    }
    // The error token spans from index_ to start, which is the "(" alone, and scanning resumes
    // just after it.
    if (problem) return error(start, index_, *problem);
    if (depth != 0) return error(start, index_, "unclosed regexp group");
    // Here position is just past the closing ")". For "(ab)" at 0: start=1, position=4,
    // length=4-1-1=2, value "ab".
    const size_t length = position - start - 1;
    if (length == 0) return error(start, index_, "empty regexp group");
    add(TokenType::regexp, position, start, length);
    return {};
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  size_t index_ = 0;
  size_t next_index_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace kestrel::url::pattern
