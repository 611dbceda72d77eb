// WHATWG URL Standard: the basic URL parser and serialiser.
//
// A Url holds its serialisation (href) in one buffer plus offsets of the
// components; getters return views into that buffer without allocating.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/base/result.h"

namespace kestrel::url {

enum class HostKind : uint8_t { none, domain, ipv4, ipv6, opaque, empty };

// States of the basic URL parser; the setters use them as state overrides.
enum class State : uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

class Url {
 public:
  Url() = default;

  // The whole serialisation, e.g. "https://user:pw@example.com:8080/a/b?q#f".
  std::string_view href() const { return href_; }

  std::string_view scheme() const;    // "https" (no colon)
  std::string_view protocol() const;  // "https:"
  std::string_view username() const;
  std::string_view password() const;
  std::string_view hostname() const;  // serialised host ("[::1]" for IPv6); "" when none
  std::string_view host() const;      // hostname plus ":port" when a port is set
  std::string_view port() const;      // "" when none
  std::optional<uint16_t> port_number() const;
  std::string_view pathname() const;                 // serialised path ("/a/b", or the opaque path)
  std::string_view search() const;                   // "?q" or "" (empty query also gives "")
  std::optional<std::string_view> query() const;     // without "?"; nullopt when null
  std::string_view hash() const;                     // "#f" or "" (empty fragment also gives "")
  std::optional<std::string_view> fragment() const;  // without "#"; nullopt when null

  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::none; }
  bool has_credentials() const;
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;
  std::optional<uint16_t> default_port() const;

  // ASCII serialisation of the origin ("null" for opaque origins).
  std::string origin() const;

  // Setters of the URL Standard's API (href excluded); each runs the basic URL
  // parser with the matching state override and leaves the URL unchanged when
  // the value is rejected. They return false when nothing was changed because
  // the value was rejected (also when the URL cannot take the component, e.g.
  // a username on a file URL). As in the standard, set_host keeps a valid
  // host that precedes an invalid port ("example.com:99999"); it then returns
  // true, since the URL changed.
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  // Checks that the offsets describe the buffer consistently.
  bool validate() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  std::string href_;
  // Offsets into href_ (see url.cpp for the diagram). UINT32_MAX marks an
  // omitted part.
  uint32_t scheme_end_ = 0;  // index of ':' after the scheme
  uint32_t username_end_ = 0;
  uint32_t host_start_ = 0;
  uint32_t host_end_ = 0;
  uint32_t port_ = UINT32_MAX;  // numeric port or UINT32_MAX for none
  uint32_t pathname_start_ = 0;
  uint32_t search_start_ = UINT32_MAX;
  uint32_t hash_start_ = UINT32_MAX;
  HostKind host_kind_ = HostKind::none;
  bool opaque_path_ = false;
};

// Parses `input` against an optional base. The error text names what failed
// (for example "invalid URL: missing scheme", "invalid host: forbidden code
// point"). Inputs of 4 GB or more are refused.
Result<Url> parse(std::string_view input, const Url* base = nullptr);
Result<Url> parse(std::string_view input, std::string_view base);

// True when `input` parses (against the optional base).
bool can_parse(std::string_view input, const Url* base = nullptr);

}  // namespace kestrel::url
