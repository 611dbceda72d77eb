// The URL Pattern compiler and matcher on arbitrary text.
//
// Input: the first line is a constructor string (or, when it holds tabs, up
// to eight component patterns separated by tabs, an empty field missing); the
// other lines are URLs tested against every pattern that compiles. Must not
// crash or hang (the regular expressions run under a match limit), and test()
// must agree with exec() and with testing the parsed URL.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/url/url.h"
#include "framework/url/url_pattern.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kestrel::Result;
using kestrel::url::UrlPattern;
using kestrel::url::UrlPatternInit;
using mirel::fuzz::require;

kestrel::url::UrlPatternInit init_from_fields(std::string_view line) {
  UrlPatternInit init;
  std::optional<std::string>* fields[] = {&init.protocol, &init.username, &init.password,
                                          &init.hostname, &init.port,     &init.pathname,
                                          &init.search,   &init.hash};
  std::vector<std::string_view> parts = mirel::fuzz::split_all(line, '\t');
  for (size_t i = 0; i < parts.size() && i < 8; ++i) {
    if (!parts[i].empty()) *fields[i] = std::string(parts[i]);
  }
  return init;
}

void test_urls(const UrlPattern& pattern, const std::vector<std::string_view>& lines) {
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view input = lines[i];
    bool matched = pattern.test(input);
    require(matched == pattern.exec(input).has_value(), "test and exec disagree", input);
    Result<kestrel::url::Url> url = kestrel::url::parse(input);
    if (url) require(matched == pattern.test(*url), "text and record disagree", input);
    if (i + 1 < lines.size()) (void)pattern.test(input, lines[i + 1]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> lines =
      mirel::fuzz::split_all(mirel::fuzz::as_text(data, size), '\n');
  std::string_view first = lines[0];

  if (first.find('\t') != std::string_view::npos) {
    UrlPatternInit init = init_from_fields(first);
    for (bool ignore_case : {false, true}) {
      Result<UrlPattern> pattern = UrlPattern::compile(init, ignore_case);
      if (pattern) test_urls(*pattern, lines);
    }
    return 0;
  }

  (void)UrlPattern::parse_constructor_string(first);
  for (bool ignore_case : {false, true}) {
    Result<UrlPattern> pattern = UrlPattern::compile(first, std::nullopt, ignore_case);
    if (pattern) test_urls(*pattern, lines);
  }
  if (lines.size() > 1) {
    Result<UrlPattern> against_base = UrlPattern::compile(first, lines[1]);
    if (against_base) test_urls(*against_base, lines);
  }
  Result<UrlPattern> grant = kestrel::url::compile_grant_pattern(first);
  if (grant) test_urls(*grant, lines);
  return 0;
}
