/*
 * Compiles a wildcard pattern, read as Unicode code points, into a list of elements and matches
 * whole labels against it. compile folds each run of '*' into one any_run, turns '?' into any_one,
 * brackets into range lists and everything else into literals, failing on a reversed range or an
 * unclosed class. matches walks label and elements together and, on a mismatch, returns to the
 * last star so it absorbs one more character.
 */
#include "framework/url/glob.h"

#include "framework/url/url_pattern_text.h"

namespace kestrel::url {

Result<Glob> Glob::compile(std::string_view pattern) {
  const std::u32string cps = pattern::to_code_points(pattern);
  Glob glob;
  glob.pattern_ = std::string(pattern);
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == '*') {
      // Consecutive stars mean the same as one.
      if (glob.elements_.empty() || glob.elements_.back().kind != Element::Kind::any_run)
        glob.elements_.emplace_back(Element::Kind::any_run);
    } else if (c == '?') {
      glob.elements_.emplace_back(Element::Kind::any_one);
    } else if (c == '[') {
      Element set(Element::Kind::set);
      size_t j = i + 1;
      if (j < cps.size() && cps[j] == '!') {
        set.negated = true;
        ++j;
      }
      const size_t first = j;
      bool closed = false;
      for (; j < cps.size(); ++j) {
        // The j > first test makes a ']' right after "[" or "[!" a member, so "[]a]" holds ']' and
        // 'a'.
        if (cps[j] == ']' && j > first) {
          closed = true;
          break;
        }
        char32_t low = cps[j];
        char32_t high = low;
        // A '-' forms a range only when a character other than ']' follows it: "[a-]" holds 'a'
        // and '-'.
        if (j + 2 < cps.size() && cps[j + 1] == '-' && cps[j + 2] != ']') {
          high = cps[j + 2];
          j += 2;
          // A reversed range such as "[z-a]" rejects the whole pattern.
          if (high < low) return fail("invalid range in glob \"" + std::string(pattern) + "\"");
        }
        set.ranges.push_back({low, high});
      }
      if (!closed) return fail("unclosed character class in glob \"" + std::string(pattern) + "\"");
      glob.elements_.push_back(std::move(set));
      // i lands on the closing ']' and the outer loop's ++i steps past it.
      i = j;
    } else {
      Element literal(Element::Kind::literal);
      literal.literal = c;
      glob.elements_.push_back(std::move(literal));
    }
  }
  return glob;
}

bool Glob::element_matches(const Element& e, char32_t c) const {
  switch (e.kind) {
    case Element::Kind::literal:
      return e.literal == c;
    case Element::Kind::any_one:
      return true;
    case Element::Kind::set: {
      bool in = false;
      for (const Range& r : e.ranges)
        if (c >= r.low && c <= r.high) in = true;
      // Comparing with negated flips the answer for "[!...]" classes.
      return in != e.negated;
    }
    case Element::Kind::any_run:
      break;
  }
  // matches handles any_run itself and never passes it here.
  return false;
}

bool Glob::matches(std::string_view label) const {
  const std::u32string text = pattern::to_code_points(label);
  // Greedy matching that only ever returns to the most recent "*": an
  // earlier star can never do better than a later one, so no deeper
  // backtracking is needed.
  size_t p = 0, t = 0;
  size_t star_p = std::string::npos, star_t = 0;
  while (t < text.size()) {
    if (p < elements_.size() && elements_[p].kind == Element::Kind::any_run) {
      star_p = p++;
      star_t = t;
    } else if (p < elements_.size() && element_matches(elements_[p], text[t])) {
      ++p;
      ++t;
    } else if (star_p != std::string::npos) {
      // Pattern "*b" on "ab": 'a' fails against 'b', so the star takes 'a' (star_t becomes 1) and
      // 'b' then matches, leaving p at the end.
      p = star_p + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < elements_.size() && elements_[p].kind == Element::Kind::any_run) ++p;
  return p == elements_.size();
}

}  // namespace kestrel::url
