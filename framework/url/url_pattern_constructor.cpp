// Reads a constructor string such as "https://*.example.com:8080/a/:id?q#f"
// into its component pattern texts. The text is tokenized leniently and
// walked with a small state machine; separators inside "{...}" groups and
// inside "[...]" IPv6 brackets do not split components.
#include "framework/url/url_pattern_canonicalize.h"
#include "framework/url/url_pattern_component.h"
#include "framework/url/url_pattern_text.h"
#include "framework/url/url_pattern_tokenizer.h"

namespace kestrel::url::pattern {

namespace {

// Where the parser stands: init is the start before any protocol is known, authority is the span
// after "//" before "@" or the host end is seen, and done follows the end token.
enum class State {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done
};

// Walks the tokens once but rewinds to component_start_ whenever it learns what the current span
// really is, so a span can be scanned twice: first as init or authority, then as protocol,
// username or hostname.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  // Each step resets increment_ to 1; change_state and rewind set it to 0 because they have
  // already placed index_, so the shared index_ += increment_ only advances when nothing changed.
  Result<UrlPatternInit> run() {
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::end) {
        // Reaching the end with no ":" seen means the whole text is one relative component,
        // rescanned from the start: "#x" is a hash, "?x" a search, and "/a/b" a pathname.
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix())
            change_state(State::hash, 1);
          else if (is_search_prefix())
            change_state(State::search, 1);
          else
            change_state(State::pathname, 0);
          index_ += increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set(State::hostname);
          index_ += increment_;
          continue;
        }
        // The end token closes whichever component is open; entering done stores its text but
        // fills in no implied components.
        change_state(State::done, 0);
        break;
      }
      // Text inside "{...}" never separates components; nested opens raise the depth, and only the
      // close token is handed on to the state switch.
      if (is_group_open()) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (!is_group_close()) {
          index_ += increment_;
          continue;
        }
        --group_depth_;
      }
      switch (state_) {
        case State::init:
          // The first plain ":" outside a group ends the protocol, so the text is rescanned from
          // the start as protocol; a name token such as ":id" is not a plain ":" and does not
          // count.
          if (is_protocol_suffix()) rewind_and_set(State::protocol);
          break;
        case State::protocol:
          if (is_protocol_suffix()) {
            if (auto s = compute_special_scheme(); !s.ok()) return fail(s.error());
            State next = State::pathname;
            size_t skip = 1;
            if (next_is_authority_slashes()) {
              next = State::authority;
              skip = 3;
            } else if (special_scheme_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          // An "@" means the authority holds credentials, so it is rescanned from its start as
          // username; otherwise the first "/", "?" or "#" shows it is only a host.
          if (is_identity_terminator())
            rewind_and_set(State::username);
          else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
            rewind_and_set(State::hostname);
          break;
        case State::username:
          if (is_password_prefix())
            change_state(State::password, 1);
          else if (is_identity_terminator())
            change_state(State::hostname, 1);
          break;
        case State::password:
          if (is_identity_terminator()) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // Brackets are counted so the colons of an IPv6 literal such as "[::1]:8080" do not
          // start the port; only a ":" at depth 0 does.
          if (is_special_char("["))
            ++ipv6_depth_;
          else if (is_special_char("]"))
            --ipv6_depth_;
          else if (is_special_char(":") && ipv6_depth_ == 0)
            change_state(State::port, 1);
          else
            enter_later_component(State::pathname);
          break;
        case State::port:
          enter_later_component(State::pathname);
          break;
        case State::pathname:
          enter_later_component(State::search);
          break;
        case State::search:
          enter_later_component(State::hash);
          break;
        case State::hash:
        case State::done:
          break;
      }
      index_ += increment_;
    }
    // A pattern that names a host but no port means the default port.
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  // Where each component's text is stored; init, authority and done store nothing.
  std::optional<std::string>* slot(State s) {
    switch (s) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  static bool in(State s, std::initializer_list<State> set) {
    for (State x : set)
      if (x == s) return true;
    return false;
  }

  // Stores the text of the component being left; the implied fills below skip leaving init and
  // entering done, and never overwrite a value already set.
  void change_state(State next, size_t skip) {
    if (auto* s = slot(state_)) *s = component_string();
    if (state_ != State::init && next != State::done) {
      using S = State;
      // Jumping from before the host to a later component means the host was empty, e.g.
      // "data:foo" gets hostname "".
      if (in(state_, {S::protocol, S::authority, S::username, S::password}) &&
          in(next, {S::port, S::pathname, S::search, S::hash}) && !result_.hostname)
        result_.hostname = std::string();
      if (in(state_, {S::protocol, S::authority, S::username, S::password, S::hostname, S::port}) &&
          in(next, {S::search, S::hash}) && !result_.pathname)
        result_.pathname = special_scheme_ ? "/" : "";
      // Jumping straight to the hash means an empty search.
      if (in(state_, {S::protocol, S::authority, S::username, S::password, S::hostname, S::port,
                      S::pathname}) &&
          next == S::hash && !result_.search)
        result_.search = std::string();
    }
    state_ = next;
    // skip drops delimiter tokens (":", "?", "#" or ":" plus "//") so they are not part of the
    // next component's text.
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  // Ends the current component where the path ("/"), the search ("?") or the
  // hash ("#") begins, looking only for those from `first` on.
  void enter_later_component(State first) {
    // A "/" belongs to the path, so it is not skipped; "?" and "#" are delimiters and are skipped,
    // and "?" is no longer looked for once the search is the current component.
    if (first == State::pathname && is_pathname_start())
      change_state(State::pathname, 0);
    else if (first != State::hash && is_search_prefix())
      change_state(State::search, 1);
    else if (is_hash_prefix())
      change_state(State::hash, 1);
  }

  // Goes back to the start of the current span without storing anything; increment_ 0 keeps the
  // loop from stepping past the span's first token.
  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(State s) {
    rewind();
    state_ = s;
  }

  // Lookahead or a component start beyond the last token (e.g. after skipping "://") reads the
  // last token instead of running off the vector.
  const Token& safe_token(size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }

  // Only literal-character tokens act as separators, so a name, regexp or other pattern token
  // never splits components, while an escaped character does.
  bool is_non_special_char(size_t i, std::string_view value) const {
    const Token& t = safe_token(i);
    if (t.value != value) return false;
    return t.type == TokenType::character || t.type == TokenType::escaped_char ||
           t.type == TokenType::invalid_char;
  }
  bool is_special_char(std::string_view value) const { return is_non_special_char(index_, value); }

  bool is_protocol_suffix() const { return is_special_char(":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_char(index_ + 1, "/") && is_non_special_char(index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_special_char("@"); }
  bool is_password_prefix() const { return is_special_char(":"); }
  bool is_pathname_start() const { return is_special_char("/"); }
  bool is_hash_prefix() const { return is_special_char("#"); }
  // A "?" that is not a plain character is the optional modifier after a name, regexp, group close
  // or "*" (as in "/:id?") and a search delimiter anywhere else, including at the very start.
  bool is_search_prefix() const {
    if (is_special_char("?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    const TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp ||
             previous == TokenType::close || previous == TokenType::asterisk);
  }
  bool is_group_open() const { return tokens_[index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[index_].type == TokenType::close; }

  // Token indexes are code-point offsets into input_, so the span from the component's first token
  // up to, not including, the current one is cut out and turned back into UTF-8.
  std::string component_string() const {
    const size_t start = safe_token(component_start_).index;
    const size_t end = tokens_[index_].index;
    return to_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  // The protocol text is compiled as a pattern and tested against the special schemes; a malformed
  // protocol pattern fails the whole parse.
  Status compute_special_scheme() {
    auto component =
        compile_component(component_string(), canonicalize_protocol, default_options());
    if (!component.ok()) return fail(component.error());
    special_scheme_ = matches_special_scheme(*component);
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  // Token index where the current component's text begins.
  size_t component_start_ = 0;
  size_t index_ = 0;
  size_t increment_ = 1;
  // Open "{" groups; while positive, separators are ignored.
  int group_depth_ = 0;
  // Open "[" brackets in the hostname.
  int ipv6_depth_ = 0;
  bool special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

// Converting to code points first makes token indexes and input_ share one unit; the lenient
// policy is used here, while each component pattern is later tokenized strictly.
Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  std::u32string code_points = to_code_points(input);
  auto tokens = tokenize(code_points, TokenizePolicy::lenient);
  if (!tokens.ok()) return fail(tokens.error());
  return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace kestrel::url::pattern
