// The WHATWG URL parser and serialiser on arbitrary text.
//
// Input: "<url>" or "<url>\n<base>[\n<setter value>]". Properties: a parsed
// URL's offsets are consistent, and serialising it then parsing the text again
// gives the same URL, with and without a base, also after each setter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/url/url.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kestrel::Result;
using kestrel::url::Url;
using mirel::fuzz::require;

void require_same_components(const Url& a, const Url& b) {
  require(a.href() == b.href(), "href differs", a.href(), b.href());
  require(a.protocol() == b.protocol(), "protocol differs", a.href(), b.href());
  require(a.username() == b.username(), "username differs", a.href(), b.href());
  require(a.password() == b.password(), "password differs", a.href(), b.href());
  require(a.host() == b.host(), "host differs", a.href(), b.href());
  require(a.port() == b.port(), "port differs", a.href(), b.href());
  require(a.pathname() == b.pathname(), "pathname differs", a.href(), b.href());
  require(a.search() == b.search(), "search differs", a.href(), b.href());
  require(a.hash() == b.hash(), "hash differs", a.href(), b.href());
  require(a.query() == b.query(), "query differs", a.href(), b.href());
  require(a.fragment() == b.fragment(), "fragment differs", a.href(), b.href());
  require(a.host_kind() == b.host_kind(), "host kind differs", a.href(), b.href());
  require(a.has_opaque_path() == b.has_opaque_path(), "opaque path differs", a.href(), b.href());
}

// A URL record that serialises to text that parses back to itself.
void require_round_trip(const Url& url) {
  require(url.validate(), "offsets inconsistent", url.href());
  Result<Url> again = kestrel::url::parse(url.href());
  require(again.ok(), "serialisation does not parse", url.href(), again ? "" : again.error());
  require(again->validate(), "offsets inconsistent after reparse", again->href());
  require_same_components(url, *again);
  (void)url.origin();
  (void)url.port_number();
  (void)url.default_port();
}

void try_setters(const Url& url, std::string_view value) {
  using Setter = bool (Url::*)(std::string_view);
  for (Setter setter : {&Url::set_protocol, &Url::set_username, &Url::set_password, &Url::set_host,
                        &Url::set_hostname, &Url::set_port, &Url::set_pathname}) {
    Url copy = url;
    (copy.*setter)(value);
    require_round_trip(copy);
  }
  for (void (Url::*setter)(std::string_view) : {&Url::set_search, &Url::set_hash}) {
    Url copy = url;
    (copy.*setter)(value);
    require_round_trip(copy);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = mirel::fuzz::as_text(data, size);

  Result<Url> whole = kestrel::url::parse(text);
  require(whole.ok() == kestrel::url::can_parse(text), "can_parse disagrees with parse", text);
  if (whole) require_round_trip(*whole);

  auto [input, rest] = mirel::fuzz::split_once(text, '\n');
  auto [base_text, setter_value] = mirel::fuzz::split_once(rest, '\n');
  Result<Url> base = kestrel::url::parse(base_text);
  if (base) {
    require_round_trip(*base);
    Result<Url> resolved = kestrel::url::parse(input, &*base);
    Result<Url> by_text = kestrel::url::parse(input, base_text);
    require(resolved.ok() == by_text.ok(), "base as record and as text disagree", input, base_text);
    if (resolved) {
      require_same_components(*resolved, *by_text);
      require_round_trip(*resolved);
      try_setters(*resolved, setter_value);
    }
  }
  return 0;
}
