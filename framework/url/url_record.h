// Private: the URL record the parser works on, and the bridge between it and
// the serialised Url.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/base/result.h"
#include "framework/url/url.h"

namespace kestrel::url::detail {

// Special schemes and their default ports (-1: none, as for "file").
int special_scheme_default_port(std::string_view scheme);  // -2 when not special
inline bool is_special_scheme(std::string_view scheme) {
  return special_scheme_default_port(scheme) != -2;
}

// A URL as separate components. The path is kept serialised: "/a/b" is the
// list ["a", "b"], "" the empty list, "/" the list [""]; an opaque path is
// kept as it is.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  HostKind host_kind = HostKind::none;
  std::string host;  // serialised host
  int32_t port = -1;
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const { return is_special_scheme(scheme); }
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
};

// Outcome of a run of the basic URL parser with a state override.
enum class OverrideResult : uint8_t { done, rejected };

}  // namespace kestrel::url::detail

namespace kestrel::url {

class Parser {
 public:
  // The basic URL parser without a state override.
  static Result<Url> parse(std::string_view input, const Url* base);
  // The basic URL parser run on `url` with a state override (the setters).
  static detail::OverrideResult parse_into(std::string_view input, detail::UrlRecord& url,
                                           State state_override);

  static detail::UrlRecord to_record(const Url& url);
  // Serialises `record`; nullopt when the result would not fit 32-bit offsets.
  static std::optional<Url> from_record(const detail::UrlRecord& record);
};

}  // namespace kestrel::url
