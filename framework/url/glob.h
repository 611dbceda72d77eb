// Shell-style wildcard patterns over whole labels: "*" any run of characters,
// "?" one character, "[...]" a character class ("[!...]" negated, "a-z"
// ranges, a "]" right after the opening bracket is literal). Case counts;
// "/" and a leading "." are ordinary characters. Characters are Unicode code
// points of the UTF-8 text. Matching takes time proportional to label length
// times pattern length at worst, never exponential.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/base/result.h"

namespace kestrel::url {

class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  std::string_view pattern() const { return pattern_; }

 private:
  struct Range {
    char32_t low, high;
  };
  struct Element {
    enum class Kind { literal, any_one, any_run, set };
    explicit Element(Kind k) : kind(k) {}
    Kind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };
  bool element_matches(const Element& e, char32_t c) const;

  std::string pattern_;
  std::vector<Element> elements_;
};

}  // namespace kestrel::url
