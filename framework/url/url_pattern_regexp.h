// Regular expressions of URL Pattern components. Patterns are written in the
// ECMAScript syntax ("v" flag) that URL Pattern texts use; they are translated
// to PCRE2 syntax and run with bounded match and heap limits, so a hostile or
// pathological pattern cannot hang a caller and long inputs do not recurse on
// the machine stack.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/result.h"

namespace kestrel::url::pattern {

// Translates ECMAScript regexp syntax ("v" flag) to equivalent PCRE2 syntax;
// fails with a description for text that is not valid ECMAScript or that
// PCRE2 cannot express (strings in classes, for one).
Result<std::string> translate_regexp(std::string_view ecmascript);

class Regexp {
 public:
  static Result<Regexp> compile(std::string_view ecmascript, bool ignore_case);

  Regexp();  // matches nothing

  // Matches the whole subject. On success `groups` (when given) receives
  // capture groups 1..n; a group that took no part is nullopt.
  bool match(std::string_view subject,
             std::vector<std::optional<std::string>>* groups = nullptr) const;

  Regexp(Regexp&&) noexcept;
  Regexp& operator=(Regexp&&) noexcept;
  ~Regexp();

 private:
  struct Compiled;
  explicit Regexp(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace kestrel::url::pattern
