#include "framework/url/url_pattern_canonicalize.h"

#include <array>
#include <utility>

#include "framework/url/url.h"

namespace kestrel::url::pattern {

namespace {

// A special URL (domain hosts, "/"-paths) and a non-special one (no default
// port, the plain query encode set).
constexpr std::string_view kSpecialDummy = "https://dummy.invalid/";
constexpr std::string_view kPlainDummy = "dummy://dummy.invalid/";

Result<Url> dummy(std::string_view text) {
  auto url = parse(text);
  if (!url.ok()) return fail("internal error: dummy URL \"" + std::string(text) + "\" rejected");
  return url;
}

Failure<std::string> invalid(std::string_view component, std::string_view value) {
  return fail("invalid " + std::string(component) + " \"" + std::string(value) + "\"");
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return default_port_of(scheme).has_value() || scheme == "file";
}

std::optional<std::string_view> default_port_of(std::string_view scheme) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPorts{
      {{"ftp", "21"}, {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}}};
  for (const auto& [s, p] : kPorts)
    if (s == scheme) return p;
  return std::nullopt;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = parse(std::string(value) + "://dummy.test");
  if (!url.ok()) return invalid("protocol", value);
  return std::string(url->scheme());
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = dummy(kSpecialDummy);
  if (!url.ok()) return fail(url.error());
  if (!url->set_username(value)) return invalid("username", value);
  return std::string(url->username());
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = dummy(kSpecialDummy);
  if (!url.ok()) return fail(url.error());
  if (!url->set_password(value)) return invalid("password", value);
  return std::string(url->password());
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  // The setter of a special URL would end the host at a backslash as at
  // "/"; in a hostname a backslash is never meant as a path separator, so it
  // is refused instead of silently cutting the host short.
  const size_t end = value.find_first_of("/?#");
  if (value.substr(0, end).find('\\') != std::string_view::npos) return invalid("hostname", value);
  auto url = dummy(kSpecialDummy);
  if (!url.ok()) return fail(url.error());
  if (!url->set_hostname(value)) return invalid("hostname", value);
  return std::string(url->hostname());
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  Result<Url> url = protocol && !protocol->empty()
                        ? parse(std::string(*protocol) + "://dummy.invalid/")
                        : dummy(kPlainDummy);
  if (!url.ok()) return invalid("port", value);
  if (!url->set_port(value)) return invalid("port", value);
  return std::string(url->port());
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value[0] == '/';
  // A relative piece gets a throw-away "/-" so that "." and ".." segments
  // keep their place instead of being resolved against the root.
  const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  auto url = dummy(kSpecialDummy);
  if (!url.ok()) return fail(url.error());
  if (!url->set_pathname(modified)) return invalid("pathname", value);
  std::string result(url->pathname());
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  // An opaque path only escapes C0 controls and non-ASCII (the URL setter
  // leaves opaque paths alone, so this is done here).
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b > 0x7E) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = dummy(kPlainDummy);
  if (!url.ok()) return fail(url.error());
  // The setter drops one leading "?", so give it one to drop.
  url->set_search("?" + std::string(value));
  return std::string(url->query().value_or(""));
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = dummy(kSpecialDummy);
  if (!url.ok()) return fail(url.error());
  url->set_hash("#" + std::string(value));
  return std::string(url->fragment().value_or(""));
}

}  // namespace kestrel::url::pattern
