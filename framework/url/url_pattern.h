// WHATWG URL Pattern: constructor-string parser, compilation of the eight
// components to regular expressions (PCRE2, UTF mode, bounded match limit),
// and matching.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/base/result.h"
#include "framework/url/url.h"

namespace kestrel::url {

// The pattern strings of the eight components; a missing component is nullopt.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
  std::optional<std::string> base_url;
};

// What one component matched: the component text and the groups in pattern
// order (":name" groups by name, the others "0", "1", ...); a group that took
// no part in the match is nullopt.
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  // Compiles a constructor string (e.g. "https://example.com/**"), optionally
  // against a base URL text.
  static Result<UrlPattern> compile(std::string_view pattern,
                                    std::optional<std::string_view> base_url = std::nullopt,
                                    bool ignore_case = false);
  static Result<UrlPattern> compile(const UrlPatternInit& init, bool ignore_case = false);

  // Reads a constructor string into its component strings without compiling.
  static Result<UrlPatternInit> parse_constructor_string(std::string_view pattern);

  // Tests a URL against all eight components.
  bool test(const Url& url) const;
  bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  // Tests component texts (canonicalised first, resolved against base_url).
  bool test(const UrlPatternInit& input) const;

  // Like test(), with what each component matched; nullopt for no match
  // (also for an input that is not a valid URL).
  std::optional<UrlPatternResult> exec(const Url& url) const;
  std::optional<UrlPatternResult> exec(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // Component pattern strings after normalisation.
  std::string_view protocol() const;
  std::string_view username() const;
  std::string_view password() const;
  std::string_view hostname() const;
  std::string_view port() const;
  std::string_view pathname() const;
  std::string_view search() const;
  std::string_view hash() const;

  bool has_regexp_groups() const;

  // Copies share the compiled (immutable) state, so copying is cheap and a
  // pattern may be used from several threads at once.
  UrlPattern(const UrlPattern&);
  UrlPattern& operator=(const UrlPattern&);
  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

 private:
  struct Impl;
  explicit UrlPattern(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

// Compiles the URL pattern of a command grant: `text` is read as a
// constructor string; a missing or empty search or hash becomes "*", and a
// pathname that is missing, empty or exactly "/" becomes "*".
Result<UrlPattern> compile_grant_pattern(std::string_view text);

}  // namespace kestrel::url
