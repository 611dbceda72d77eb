// Shell-style wildcard patterns over whole labels: "*" any run of characters,
// "?" one character, "[...]" a character class. Case counts; "/" and a leading
// "." are ordinary characters.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace kestrel::url {

class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  std::string_view pattern() const { return pattern_; }

 private:
  std::string pattern_;
};

}  // namespace kestrel::url
