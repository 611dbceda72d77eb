// Splits a URL Pattern text into tokens: "{", "}", "(regexp)", ":name", plain
// and escaped characters, the modifiers "?", "+" and "*".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/base/result.h"

namespace kestrel::url::pattern {

enum class TokenType {
  open,            // "{"
  close,           // "}"
  regexp,          // "(...)"; value is the text inside the parentheses
  name,            // ":name"; value is the name
  character,       // a plain code point
  escaped_char,    // "\x"; value is the escaped code point
  other_modifier,  // "?" or "+"
  asterisk,        // "*"
  end,
  invalid_char,  // only under the lenient policy
};

struct Token {
  TokenType type = TokenType::end;
  size_t index = 0;   // position (in code points) of the token's first code point
  std::string value;  // UTF-8
};

// Strict policy fails on a malformed name, regexp or escape; lenient policy
// turns them into invalid_char tokens (the constructor-string parser reads
// whole URLs, where such text is ordinary).
enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace kestrel::url::pattern
