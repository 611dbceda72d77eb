// WHATWG URL Pattern: constructor-string parser, compilation of the eight
// components to regular expressions (PCRE2, UTF mode, bounded match limit),
// and matching.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.h"
#include "framework/url/url.h"

namespace kestrel::url {

// The pattern strings of the eight components; a missing component is nullopt.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
  std::optional<std::string> base_url;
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

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

 private:
  struct Impl;
  explicit UrlPattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel::url
