/*
 * Compiles URL patterns into eight component matchers and matches URLs against them. compile()
 * processes an init, fills each absent component with "*" and turns a default port into no port.
 * It then compiles each component with its own canonicaliser and options into one immutable Impl,
 * which UrlPattern copies share through a shared_ptr. exec() and test() turn a Url, a string
 * parsed against an optional base, or an init into eight input strings in the protocol-to-hash
 * order, and match them component by component, stopping at the first miss.
 * compile_grant_pattern() is a stricter entry point that requires a protocol and widens empty
 * trailing components to "*".
 */
#include "framework/url/url_pattern.h"

#include <array>

#include "framework/url/url_pattern_canonicalize.h"
#include "framework/url/url_pattern_component.h"

namespace kestrel::url {

using pattern::Component;

// Indexes 0–7 follow this order everywhere: kComponentNames, both fields() overloads, url_inputs
// and the literal indexes below.
struct UrlPattern::Impl {
  // protocol, username, password, hostname, port, pathname, search, hash
  std::array<Component, 8> components;
};

namespace {

constexpr std::array<const char*, 8> kComponentNames{"protocol", "username", "password", "hostname",
                                                     "port",     "pathname", "search",   "hash"};

// Pointers let loops read or fill the init's components by index.
std::array<std::optional<std::string>*, 8> fields(UrlPatternInit& init) {
  return {&init.protocol, &init.username, &init.password, &init.hostname,
          &init.port,     &init.pathname, &init.search,   &init.hash};
}

std::array<UrlPatternComponentResult*, 8> fields(UrlPatternResult& r) {
  return {&r.protocol, &r.username, &r.password, &r.hostname,
          &r.port,     &r.pathname, &r.search,   &r.hash};
}

// True for "[...]" and for "{[" or "\[" at the start, i.e. a bracket inside a group or escaped. A
// lone "[" is too short and gives false.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

using Inputs = std::array<std::string_view, 8>;

// Matches all eight components; fills `result` when given.
bool match_components(const std::array<Component, 8>& components, const Inputs& inputs,
                      UrlPatternResult* result) {
  std::vector<std::optional<std::string>> groups;
  // Without a result, out holds null pointers that are never dereferenced, because every use
  // follows the `!result` check.
  auto out = result ? fields(*result) : std::array<UrlPatternComponentResult*, 8>{};
  for (size_t i = 0; i < 8; ++i) {
    const Component& c = components[i];
    // The first mismatch ends the match, and any components already filled are discarded by
    // exec_components.
    if (!c.regexp.match(inputs[i], result ? &groups : nullptr)) return false;
    if (!result) continue;
    out[i]->input = std::string(inputs[i]);
    for (size_t g = 0; g < c.names.size(); ++g)
      out[i]->groups.emplace_back(c.names[g],
                                  g < groups.size() ? std::move(groups[g]) : std::nullopt);
  }
  return true;
}

std::optional<UrlPatternResult> exec_components(const std::array<Component, 8>& components,
                                                const Inputs& inputs) {
  UrlPatternResult result;
  if (!match_components(components, inputs, &result)) return std::nullopt;
  return result;
}

Inputs url_inputs(const Url& url) {
  return {url.scheme(), url.username(), url.password(),           url.hostname(),
          url.port(),   url.pathname(), url.query().value_or(""), url.fragment().value_or("")};
}

// An unparsable base or input gives nullopt, and the parser's error text is dropped.
std::optional<Url> parse_with_base(std::string_view input,
                                   std::optional<std::string_view> base_url) {
  std::optional<Url> base;
  if (base_url) {
    auto parsed = parse(*base_url);
    if (!parsed.ok()) return std::nullopt;
    base = std::move(*parsed);
  }
  auto url = parse(input, base ? &*base : nullptr);
  if (!url.ok()) return std::nullopt;
  return std::move(*url);
}

std::optional<UrlPatternInit> processed_input(const UrlPatternInit& input) {
  auto processed = pattern::process_init(input, pattern::InitType::url);
  if (!processed.ok()) return std::nullopt;
  return std::move(*processed);
}

Inputs init_inputs(UrlPatternInit& init) {
  Inputs inputs;
  auto f = fields(init);
  for (size_t i = 0; i < 8; ++i) {
    // Absent components become "" in the init itself. The returned views point into init, so it
    // must outlive them.
    if (!*f[i]) *f[i] = std::string();
    inputs[i] = **f[i];
  }
  return inputs;
}

}  // namespace

// Copies share one immutable Impl, so copying a pattern never recompiles it.
UrlPattern::UrlPattern(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
UrlPattern::UrlPattern(const UrlPattern&) = default;
UrlPattern& UrlPattern::operator=(const UrlPattern&) = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

Result<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view pattern) {
  return pattern::parse_constructor_string(pattern);
}

Result<UrlPattern> UrlPattern::compile(std::string_view text,
                                       std::optional<std::string_view> base_url, bool ignore_case) {
  auto init = pattern::parse_constructor_string(text);
  if (!init.ok()) return fail(init.error());
  // A pattern string without a protocol is relative and needs base_url. The base is stored in the
  // init so that process_init can resolve it.
  if (!base_url && !init->protocol)
    return fail("relative URL pattern \"" + std::string(text) + "\" without a base URL");
  if (base_url) init->base_url = std::string(*base_url);
  return compile(*init, ignore_case);
}

Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init, bool ignore_case) {
  using namespace pattern;
  auto processed = process_init(init, InitType::pattern);
  if (!processed.ok()) return fail(processed.error());
  // An absent component becomes "*" and matches anything.
  for (auto* field : fields(*processed))
    if (!*field) *field = "*";
  // The default port of a special scheme means "no port".
  const std::optional<std::string_view> default_port = default_port_of(*processed->protocol);
  // E.g. protocol "https" with port "443" becomes an empty port.
  if (default_port && *processed->port == *default_port) processed->port = std::string();

  auto impl = std::make_unique<Impl>();
  const Options plain = default_options();
  Options case_options = plain;
  case_options.ignore_case = ignore_case;

  // Only the path, query and fragment honour ignore_case; the protocol and
  // host are canonically lower case already.
  struct Step {
    const std::string* input;
    EncodingCallback encode;
    Options options;
  };
  // Decided on the raw hostname text, before canonicalisation.
  const bool ipv6 = is_ipv6_hostname_pattern(*processed->hostname);

  std::array<Step, 5> first{{
      {&*processed->protocol, canonicalize_protocol, plain},
      {&*processed->username, canonicalize_username, plain},
      {&*processed->password, canonicalize_password, plain},
      {&*processed->hostname,
       ipv6 ? EncodingCallback(canonicalize_ipv6_hostname)
            : EncodingCallback(canonicalize_hostname),
       hostname_options()},
      {&*processed->port, [](std::string_view v) { return canonicalize_port(v); }, plain},
  }};
  // first lists components 0–4 in order, so i also picks the name for the error prefix, e.g.
  // "hostname: ...".
  for (size_t i = 0; i < first.size(); ++i) {
    auto c = compile_component(*first[i].input, first[i].encode, first[i].options);
    if (!c.ok()) return fail(std::string(kComponentNames[i]) + ": " + c.error());
    impl->components[i] = std::move(*c);
  }
  // Port text that canonicalises to the default port ("80 " with "http")
  // means "no port" as well.
  if (default_port && impl->components[4].pattern == *default_port) {
    auto c = compile_component("", first[4].encode, plain);
    if (!c.ok()) return fail("port: " + c.error());
    impl->components[4] = std::move(*c);
  }

  // A placeholder; both branches below replace it.
  Result<Component> pathname = fail("");
  // Special schemes get segmented pathname options with ignore_case added; other schemes treat the
  // pathname as opaque.
  if (matches_special_scheme(impl->components[0])) {
    Options path_options = pathname_options();
    path_options.ignore_case = ignore_case;
    pathname = compile_component(*processed->pathname, canonicalize_pathname, path_options);
  } else {
    pathname = compile_component(*processed->pathname, canonicalize_opaque_pathname, case_options);
  }
  if (!pathname.ok()) return fail("pathname: " + pathname.error());
  impl->components[5] = std::move(*pathname);

  auto search = compile_component(*processed->search, canonicalize_search, case_options);
  if (!search.ok()) return fail("search: " + search.error());
  impl->components[6] = std::move(*search);
  auto hash = compile_component(*processed->hash, canonicalize_hash, case_options);
  if (!hash.ok()) return fail("hash: " + hash.error());
  impl->components[7] = std::move(*hash);
  return UrlPattern(std::move(impl));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return exec_components(impl_->components, url_inputs(url));
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
  auto url = parse_with_base(input, base_url);
  if (!url) return std::nullopt;
  return exec(*url);
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto processed = processed_input(input);
  if (!processed) return std::nullopt;
  return exec_components(impl_->components, init_inputs(*processed));
}

bool UrlPattern::test(const Url& url) const {
  return match_components(impl_->components, url_inputs(url), nullptr);
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  auto url = parse_with_base(input, base_url);
  return url && test(*url);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  auto processed = processed_input(input);
  return processed && match_components(impl_->components, init_inputs(*processed), nullptr);
}

std::string_view UrlPattern::protocol() const { return impl_->components[0].pattern; }
std::string_view UrlPattern::username() const { return impl_->components[1].pattern; }
std::string_view UrlPattern::password() const { return impl_->components[2].pattern; }
std::string_view UrlPattern::hostname() const { return impl_->components[3].pattern; }
std::string_view UrlPattern::port() const { return impl_->components[4].pattern; }
std::string_view UrlPattern::pathname() const { return impl_->components[5].pattern; }
std::string_view UrlPattern::search() const { return impl_->components[6].pattern; }
std::string_view UrlPattern::hash() const { return impl_->components[7].pattern; }

// True when any of the eight components has a regexp group.
bool UrlPattern::has_regexp_groups() const {
  for (const Component& c : impl_->components)
    if (c.has_regexp_groups) return true;
  return false;
}

Result<UrlPattern> compile_grant_pattern(std::string_view text) {
  auto init = UrlPattern::parse_constructor_string(text);
  if (!init.ok()) return fail(init.error());
  if (!init->protocol) return fail("URL pattern \"" + std::string(text) + "\" names no protocol");
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  return UrlPattern::compile(*init);
}

}  // namespace kestrel::url
