// The Url type: component views over the href buffer, setters, origin.
//
// Layout of href_ and its offsets:
//
//   https://user:pass@example.com:8080/a/b?q=1#frag
//        |       |    |          |    |    |    |
//        |       |    host_start_|    |    |    hash_start_
//        |       |               |    |    search_start_
//        |       username_end_   |    pathname_start_
//        scheme_end_             host_end_
//
// Without credentials username_end_ == host_start_ == scheme_end_ + 3. Without
// a host, username_end_ == host_start_ == host_end_ == scheme_end_ + 1; a path
// starting with "//" is then preceded by "/." so it does not read as a host.
// port_ holds the number (UINT32_MAX for none); its digits sit between
// host_end_ + 1 and pathname_start_. search_start_ and hash_start_ index "?"
// and "#" and are UINT32_MAX when the query or fragment is null.
#include "framework/url/url.h"

#include <charconv>

#include "framework/url/character_sets-inl.h"
#include "framework/url/url_record.h"

namespace kestrel::url {
namespace {
constexpr uint32_t kOmitted = UINT32_MAX;
}

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::protocol() const {
  return std::string_view(href_).substr(0, scheme_end_ + 1);
}

std::string_view Url::username() const {
  if (!has_host()) return {};
  return std::string_view(href_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const {
  if (!has_host() || username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return std::string_view(href_).substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::string_view Url::hostname() const {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string_view Url::host() const {
  if (port_ == kOmitted) return hostname();
  return std::string_view(href_).substr(host_start_, pathname_start_ - host_start_);
}

std::string_view Url::port() const {
  if (port_ == kOmitted) return {};
  return std::string_view(href_).substr(host_end_ + 1, pathname_start_ - (host_end_ + 1));
}

std::optional<uint16_t> Url::port_number() const {
  if (port_ == kOmitted) return std::nullopt;
  return static_cast<uint16_t>(port_);
}

std::string_view Url::pathname() const {
  uint32_t end = search_start_ != kOmitted ? search_start_
                 : hash_start_ != kOmitted ? hash_start_
                                           : static_cast<uint32_t>(href_.size());
  return std::string_view(href_).substr(pathname_start_, end - pathname_start_);
}

std::optional<std::string_view> Url::query() const {
  if (search_start_ == kOmitted) return std::nullopt;
  uint32_t end = hash_start_ != kOmitted ? hash_start_ : static_cast<uint32_t>(href_.size());
  return std::string_view(href_).substr(search_start_ + 1, end - (search_start_ + 1));
}

std::string_view Url::search() const {
  std::optional<std::string_view> q = query();
  if (!q || q->empty()) return {};
  return std::string_view(href_).substr(search_start_, q->size() + 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (hash_start_ == kOmitted) return std::nullopt;
  return std::string_view(href_).substr(hash_start_ + 1);
}

std::string_view Url::hash() const {
  if (hash_start_ == kOmitted || hash_start_ + 1 == href_.size()) return {};
  return std::string_view(href_).substr(hash_start_);
}

bool Url::has_credentials() const { return has_host() && host_start_ > scheme_end_ + 3; }

bool Url::is_special() const { return detail::is_special_scheme(scheme()); }

std::optional<uint16_t> Url::default_port() const {
  int port = detail::special_scheme_default_port(scheme());
  if (port < 0) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::string Url::origin() const {
  std::string_view s = scheme();
  if (s == "blob") {
    // The origin of the URL in the path, for http(s) only.
    Result<Url> inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(protocol());
    out += "//";
    out += host();
    return out;
  }
  return "null";
}

bool Url::validate() const {
  const auto size = href_.size();
  if (size >= kOmitted || scheme_end_ == 0 || scheme_end_ >= size || href_[scheme_end_] != ':') {
    return false;
  }
  if (!(username_end_ <= host_start_ && host_start_ <= host_end_ && host_end_ <= pathname_start_ &&
        pathname_start_ <= size)) {
    return false;
  }
  std::string_view h = href_;
  if (has_host()) {
    if (h.substr(scheme_end_ + 1, 2) != "//" || username_end_ < scheme_end_ + 3) return false;
    if (host_start_ > scheme_end_ + 3 && h[host_start_ - 1] != '@') return false;
    if (username_end_ < host_start_ && h[username_end_] != ':' &&
        username_end_ + 1 != host_start_) {
      return false;
    }
    if ((host_kind_ == HostKind::empty) != (host_start_ == host_end_)) return false;
    if (host_kind_ == HostKind::ipv6 && (h[host_start_] != '[' || h[host_end_ - 1] != ']')) {
      return false;
    }
  } else {
    if (username_end_ != scheme_end_ + 1 || host_end_ != username_end_ || port_ != kOmitted) {
      return false;
    }
    std::string_view gap = h.substr(host_end_, pathname_start_ - host_end_);
    if (!(gap.empty() || (gap == "/." && h.substr(pathname_start_, 2) == "//"))) return false;
  }
  if (port_ != kOmitted) {
    if (port_ > 65535 || host_end_ >= pathname_start_ || h[host_end_] != ':') return false;
    uint32_t parsed = 0;
    std::string_view digits = port();
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (ec != std::errc() || end != digits.data() + digits.size() || parsed != port_) return false;
  } else if (has_host() && host_end_ != pathname_start_) {
    return false;
  }
  std::string_view path = pathname();
  if (opaque_path_ ? (has_host() || (!path.empty() && path[0] == '/'))
                   : (!path.empty() && path[0] != '/')) {
    return false;
  }
  if (search_start_ != kOmitted &&
      (search_start_ < pathname_start_ || search_start_ >= size || h[search_start_] != '?')) {
    return false;
  }
  if (hash_start_ != kOmitted &&
      (hash_start_ < pathname_start_ || hash_start_ >= size || h[hash_start_] != '#' ||
       (search_start_ != kOmitted && hash_start_ < search_start_))) {
    return false;
  }
  return true;
}

// ---- Setters ---------------------------------------------------------------

namespace {

// Host-less, empty-host and file URLs carry no credentials and no port.
bool cannot_have_credentials_or_port(const Url& url) {
  return !url.has_host() || url.host_kind() == HostKind::empty || url.scheme() == "file";
}

// Replaces `url` by the serialisation of `record`. A rejected value may still
// have changed the URL (the host setter keeps a valid host before an invalid
// port), which counts as a change.
bool store(Url& url, const detail::UrlRecord& record, bool accepted) {
  std::optional<Url> updated = Parser::from_record(record);
  if (!updated) return false;
  bool changed = updated->href() != url.href();
  url = std::move(*updated);
  return accepted || changed;
}

bool run_setter(Url& url, std::string_view value, State state, bool clear_path = false) {
  detail::UrlRecord record = Parser::to_record(url);
  if (clear_path) record.path.clear();
  bool accepted = Parser::parse_into(value, record, state) == detail::OverrideResult::done;
  return store(url, record, accepted);
}

// The username and password setters: `value` percent-encoded, in place of
// the old one.
bool set_userinfo_part(Url& url, std::string detail::UrlRecord::*part, std::string_view value) {
  if (cannot_have_credentials_or_port(url)) return false;
  detail::UrlRecord record = Parser::to_record(url);
  std::string& text = record.*part;
  text.clear();
  detail::append_percent_encoded(text, value, detail::kUserinfoSet);
  return store(url, record, true);
}

// The search and hash setters: an empty value removes the component; a
// leading `marker` ("?" or "#") is dropped.
void set_trailing_part(Url& url, std::optional<std::string> detail::UrlRecord::*part, char marker,
                       State state, std::string_view value) {
  detail::UrlRecord record = Parser::to_record(url);
  if (value.empty()) {
    (record.*part).reset();
    store(url, record, true);
    return;
  }
  if (value[0] == marker) value.remove_prefix(1);
  (record.*part).emplace();
  Parser::parse_into(value, record, state);
  store(url, record, true);
}

}  // namespace

bool Url::set_protocol(std::string_view value) {
  std::string input(value);
  input += ':';
  return run_setter(*this, input, State::scheme_start);
}

bool Url::set_username(std::string_view value) {
  return set_userinfo_part(*this, &detail::UrlRecord::username, value);
}

bool Url::set_password(std::string_view value) {
  return set_userinfo_part(*this, &detail::UrlRecord::password, value);
}

bool Url::set_host(std::string_view value) {
  if (opaque_path_) return false;
  return run_setter(*this, value, State::host);
}

bool Url::set_hostname(std::string_view value) {
  if (opaque_path_) return false;
  return run_setter(*this, value, State::hostname);
}

bool Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return false;
  if (value.empty()) {
    detail::UrlRecord record = Parser::to_record(*this);
    record.port = -1;
    return store(*this, record, true);
  }
  return run_setter(*this, value, State::port);
}

bool Url::set_pathname(std::string_view value) {
  if (opaque_path_) return false;
  return run_setter(*this, value, State::path_start, /*clear_path=*/true);
}

void Url::set_search(std::string_view value) {
  set_trailing_part(*this, &detail::UrlRecord::query, '?', State::query, value);
}

void Url::set_hash(std::string_view value) {
  set_trailing_part(*this, &detail::UrlRecord::fragment, '#', State::fragment, value);
}

// ---- Record conversion -----------------------------------------------------

detail::UrlRecord Parser::to_record(const Url& url) {
  detail::UrlRecord r;
  r.scheme = url.scheme();
  r.username = url.username();
  r.password = url.password();
  r.host_kind = url.host_kind_;
  r.host = url.hostname();
  r.port = url.port_ == kOmitted ? -1 : static_cast<int32_t>(url.port_);
  r.path = url.pathname();
  r.opaque_path = url.opaque_path_;
  if (auto q = url.query()) r.query.emplace(*q);
  if (auto f = url.fragment()) r.fragment.emplace(*f);
  return r;
}

std::optional<Url> Parser::from_record(const detail::UrlRecord& r) {
  size_t total = r.scheme.size() + r.username.size() + r.password.size() + r.host.size() +
                 r.path.size() + (r.query ? r.query->size() : 0) +
                 (r.fragment ? r.fragment->size() : 0) + 16;
  if (total >= kOmitted) return std::nullopt;
  Url u;
  std::string& h = u.href_;
  h.reserve(total);
  h += r.scheme;
  u.scheme_end_ = static_cast<uint32_t>(h.size());
  h += ':';
  if (r.host_kind != HostKind::none) {
    h += "//";
    if (r.includes_credentials()) {
      h += r.username;
      u.username_end_ = static_cast<uint32_t>(h.size());
      if (!r.password.empty()) {
        h += ':';
        h += r.password;
      }
      h += '@';
    } else {
      u.username_end_ = static_cast<uint32_t>(h.size());
    }
    u.host_start_ = static_cast<uint32_t>(h.size());
    h += r.host;
    u.host_end_ = static_cast<uint32_t>(h.size());
    if (r.port >= 0) {
      h += ':';
      h += std::to_string(r.port);
      u.port_ = static_cast<uint32_t>(r.port);
    }
  } else {
    u.username_end_ = u.host_start_ = u.host_end_ = static_cast<uint32_t>(h.size());
    if (!r.opaque_path && r.path.size() >= 2 && r.path[0] == '/' && r.path[1] == '/') h += "/.";
  }
  u.pathname_start_ = static_cast<uint32_t>(h.size());
  h += r.path;
  if (r.query) {
    u.search_start_ = static_cast<uint32_t>(h.size());
    h += '?';
    h += *r.query;
  }
  if (r.fragment) {
    u.hash_start_ = static_cast<uint32_t>(h.size());
    h += '#';
    h += *r.fragment;
  }
  u.host_kind_ = r.host_kind;
  u.opaque_path_ = r.opaque_path;
  return u;
}

// ---- Parsing entry points --------------------------------------------------

Result<Url> parse(std::string_view input, const Url* base) { return Parser::parse(input, base); }

Result<Url> parse(std::string_view input, std::string_view base) {
  Result<Url> base_url = Parser::parse(base, nullptr);
  if (!base_url) return fail("invalid base URL: " + base_url.error());
  return Parser::parse(input, &*base_url);
}

bool can_parse(std::string_view input, const Url* base) { return Parser::parse(input, base).ok(); }

}  // namespace kestrel::url
