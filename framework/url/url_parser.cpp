// The basic URL parser: one loop over the input with a switch on the state.
// States that consume a run of bytes (authority, host, port, path, query,
// fragment) scan the run in one go; the outcome is the same as stepping byte
// by byte, because the URL Standard's steps for those bytes only append them.
// Bytes are handled as UTF-8 code units: every delimiter is ASCII, and every
// percent-encode set contains all non-ASCII bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/url/character_sets-inl.h"
#include "framework/url/host_parser.h"
#include "framework/url/url.h"
#include "framework/url/url_record.h"
#include "framework/url/utf8.h"

namespace kestrel::url {
namespace detail {

// Switches on length first, so each case compares at most two literals. Returns -1 for "file",
// which is special but has no port, and -2 for any other scheme. The parser only stores -1 or
// 0–65535, so a port never equals -2.
int special_scheme_default_port(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "ws" ? 80 : -2;
    case 3:
      return s == "ftp" ? 21 : s == "wss" ? 443 : -2;
    case 4:
      return s == "http" ? 80 : s == "file" ? -1 : -2;
    case 5:
      return s == "https" ? 443 : -2;
    default:
      return -2;
  }
}

namespace {

// at() returns this for any index before or past the input, so scans stop at either end without
// their own bounds checks.
constexpr int kEof = -1;

// Negative values such as kEof are rejected before they could index kByteClasses; at() yields only
// -1 or 0–255.
bool in(int c, uint8_t cls) { return c >= 0 && (kByteClasses.entries[c] & cls); }

// Two code points: an ASCII letter and ":" or "|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && in(static_cast<uint8_t>(s[0]), kAlpha) && (s[1] == ':' || s[1] == '|');
}

// A drive letter must be the whole string or be followed by a delimiter: "C:/x" and "C:" give
// true, "C:x" gives false.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Whether the first segment of serialised path `path` is like "C:".
bool first_segment_is_normalized_drive_letter(std::string_view path) {
  // Matches "/C:" and "/C:/a" but not "/C:a", so a drive letter counts only as a whole first
  // segment.
  return path.size() >= 3 && path[0] == '/' && in(static_cast<uint8_t>(path[1]), kAlpha) &&
         path[2] == ':' && (path.size() == 3 || path[3] == '/');
}

// Any case of the e is accepted, so both "%2e" and "%2E" count.
bool is_percent_dot(std::string_view s) {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

bool is_single_dot_segment(std::string_view s) { return s == "." || is_percent_dot(s); }

// The length picks the spelling: 2 is "..", 4 is ".%2e" or "%2e.", and 6 is "%2e%2e", each in any
// case of the e.
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_percent_dot(s.substr(1))) ||
             (s[3] == '.' && is_percent_dot(s.substr(0, 3)));
    case 6:
      return is_percent_dot(s.substr(0, 3)) && is_percent_dot(s.substr(3));
    default:
      return false;
  }
}

// Turns the base's optional view into an owned string, keeping an absent value distinct from an
// empty one.
std::optional<std::string> copy_of(std::optional<std::string_view> v) {
  if (!v) return std::nullopt;
  return std::string(*v);
}

// Removes ASCII tab and newline bytes (and, without a URL to modify, leading
// and trailing C0 controls and spaces), and replaces invalid UTF-8.
std::string_view clean_input(std::string_view input, bool trim, std::string& storage) {
  // Trimming happens only for a fresh parse; setters pass false, so their input keeps its edges.
  if (trim) {
    while (!input.empty() && is(input.front(), kC0OrSpace)) input.remove_prefix(1);
    while (!input.empty() && is(input.back(), kC0OrSpace)) input.remove_suffix(1);
  }
  // One pass decides whether any copy is needed. All-ASCII input skips UTF-8 validation entirely.
  bool has_tab_or_newline = false;
  bool ascii = true;
  for (char c : input) {
    has_tab_or_newline = has_tab_or_newline || is(c, kTabOrNewline);
    ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  }
  // The filtered bytes go into the caller's storage, and the returned view then points into it, so
  // storage must outlive the result.
  if (has_tab_or_newline) {
    storage.reserve(input.size());
    for (char c : input) {
      if (!is(c, kTabOrNewline)) storage += c;
    }
    input = storage;
  }
  // Runs after the tab and newline removal, so it may read from storage. The replacement string is
  // built before it is assigned back.
  if (!ascii && !is_valid_utf8(input)) {
    storage = utf8_with_replacement(input);
    input = storage;
  }
  return input;
}

// done means the input was consumed or a setter finished. rejected is a refusal without a message.
// failure means error_ holds the text.
enum class Stop : uint8_t { done, rejected, failure };

// One parse over one input. It keeps views of the input and base and a reference to the record, so
// all three must outlive run(). pointer_ may briefly be -1 between steps.
class Machine {
 public:
  // Without an override, parsing starts at scheme_start; with one, it starts in the state of the
  // component being set.
  Machine(std::string_view input, const Url* base, UrlRecord& url,
          std::optional<State> state_override)
      : input_(input),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(State::scheme_start)) {}

  Stop run();
  const std::string& error() const { return error_; }

 private:
  // Stores the message and returns failure, so a case can end with `return failure(...)`.
  Stop failure(std::string text) {
    error_ = std::move(text);
    return Stop::failure;
  }
  // Negative indexes occur after `pointer_ = -1` or a `--pointer_` at index 0, and they read as
  // kEof.
  int at(ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < input_.size() ? static_cast<uint8_t>(input_[i])
                                                            : kEof;
  }
  // A backslash ends the authority only for special schemes; a non-special authority keeps it.
  bool ends_authority(int c, bool special) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
  }
  // A base with no port number yields -1 in the record.
  void copy_base_authority() {
    url_.username = base_->username();
    url_.password = base_->password();
    url_.host_kind = base_->host_kind();
    url_.host = base_->hostname();
    url_.port = base_->port_number() ? *base_->port_number() : -1;
  }
  // "?" and "#" open the query and the fragment, each empty at first.
  void start_query() {
    url_.query.emplace();
    state_ = State::query;
  }
  void start_fragment() {
    url_.fragment.emplace();
    state_ = State::fragment;
  }
  // Opens the query or the fragment when `c` begins one; false otherwise.
  bool start_query_or_fragment(int c) {
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else {
      return false;
    }
    return true;
  }
  // Cuts at the last "/", so "/a/b" becomes "/a" and "/a" becomes "". For file URLs a path that is
  // exactly "/C:" is kept, so ".." cannot climb above the drive.
  void shorten_path() {
    std::string& path = url_.path;
    if (url_.scheme == "file" && path.size() == 3 &&
        first_segment_is_normalized_drive_letter(path)) {
      return;
    }
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
  }
  // Parses and stores a host; false (with error_ set) when it is invalid.
  bool set_host(std::string_view text, bool file_host) {
    Result<detail::ParsedHost> host = parse_host(text, !url_.special());
    if (!host) {
      error_ = std::move(host).error();
      return false;
    }
    url_.host_kind = host->kind;
    url_.host = std::move(host->text);
    if (file_host && url_.host == "localhost") {
      url_.host_kind = HostKind::empty;
      url_.host.clear();
    }
    return true;
  }

  std::string_view input_;
  const Url* base_;
  UrlRecord& url_;
  std::optional<State> override_;
  State state_;
  // Holds the lowercased scheme while it is scanned, then one path segment, or a drive letter
  // taken from a file host.
  std::string buffer_;
  std::string error_;
  // Index of the byte being handled; each state leaves it on the last byte it consumed.
  ptrdiff_t pointer_ = 0;
};

// Each pass reads c at pointer_, runs one state, then advances. A state that wants the next state
// to see the same byte does `--pointer_`, and run-scanning states move pointer_ to the last byte
// they used. The end check runs after the switch, so c == kEof reaches one state before the loop
// stops; empty input still goes through the states.
Stop Machine::run() {
  const auto n = static_cast<ptrdiff_t>(input_.size());
  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state_) {
      case State::scheme_start:
        // An ASCII letter starts a scheme; anything else means no scheme.
        if (in(c, kAlpha)) {
          buffer_ += ascii_lower(static_cast<char>(c));
          state_ = State::scheme;
        } else if (!override_) {
          state_ = State::no_scheme;
          // Stepping back hands this same byte to no_scheme.
          --pointer_;
        } else {
          return failure("invalid URL: scheme must start with a letter");
        }
        break;

      case State::scheme:
        // Collect scheme bytes up to ":"; without one, start over as relative.
        if (in(c, kSchemeByte)) {
          buffer_ += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          // A setter may not switch between special and non-special schemes, turn a URL with
          // credentials or a port into file, or change a file URL with an empty host.
          if (override_) {
            if (url_.special() != is_special_scheme(buffer_)) return Stop::rejected;
            if ((url_.includes_credentials() || url_.port >= 0) && buffer_ == "file") {
              return Stop::rejected;
            }
            if (url_.scheme == "file" && url_.host_kind == HostKind::empty) return Stop::rejected;
          }
          url_.scheme = buffer_;
          if (override_) {
            // Drops a port that is the new scheme's default, e.g. port 443 once the scheme becomes
            // "https".
            if (url_.port == special_scheme_default_port(url_.scheme)) url_.port = -1;
            return Stop::done;
          }
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::file;
          } else if (url_.special() && base_ && base_->scheme() == url_.scheme) {
            state_ = State::special_relative_or_authority;
          } else if (url_.special()) {
            state_ = State::special_authority_slashes;
          } else if (at(pointer_ + 1) == '/') {
            state_ = State::path_or_authority;
            ++pointer_;
          } else {
            url_.path.clear();
            url_.opaque_path = true;
            state_ = State::opaque_path;
          }
        } else if (!override_) {
          buffer_.clear();
          state_ = State::no_scheme;
          // With -1, the loop's increment restarts at 0, so the bytes read as a scheme are parsed
          // again as a relative reference.
          pointer_ = -1;
        } else {
          return failure("invalid URL: invalid scheme");
        }
        break;

      case State::no_scheme:
        // A relative reference: resolve against the base.
        if (!base_) return failure("invalid URL: missing scheme");
        // Against a base with an opaque path, only a fragment such as "#y" can resolve; it keeps
        // the base's path and query.
        if (base_->has_opaque_path()) {
          if (c != '#') return failure("invalid URL: relative to a URL with an opaque path");
          url_.scheme = base_->scheme();
          url_.path = base_->pathname();
          url_.opaque_path = true;
          url_.query = copy_of(base_->query());
          start_fragment();
        } else {
          state_ = base_->scheme() == "file" ? State::file : State::relative;
          --pointer_;
        }
        break;

      case State::special_relative_or_authority:
        // "//" after a special scheme equal to the base's starts an authority.
        if (c == '/' && at(pointer_ + 1) == '/') {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = State::relative;
          --pointer_;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::relative:
        // Take the scheme of the base, and the rest too unless a slash follows.
        url_.scheme = base_->scheme();
        if (c == '/' || (url_.special() && c == '\\')) {
          state_ = State::relative_slash;
        } else {
          copy_base_authority();
          url_.path = base_->pathname();
          url_.query = copy_of(base_->query());
          if (!start_query_or_fragment(c) && c != kEof) {
            url_.query.reset();
            shorten_path();
            state_ = State::path;
            --pointer_;
          }
        }
        break;

      case State::relative_slash:
        // "//h", or for special schemes "/\", starts a new authority. A single "/x" keeps the
        // base's authority but builds the path afresh.
        if (url_.special() && (c == '/' || c == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state_ = State::authority;
        } else {
          copy_base_authority();
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::special_authority_slashes:
        // A "//" is consumed when present; otherwise the byte is re-read. Either way, any further
        // slashes are skipped next.
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && at(pointer_ + 1) == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;

      case State::special_authority_ignore_slashes:
        // Any number of slashes and backslashes may precede the authority.
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          --pointer_;
        }
        break;

      case State::authority: {
        // Everything before the last "@" of the authority is userinfo; the
        // first ":" in it separates the password. "@" itself is in the
        // userinfo percent-encode set, so earlier "@"s come out as "%40".
        const bool special = url_.special();
        // Scans to the end of the authority, remembering the last "@". For "u:p@x@h/", userinfo is
        // "u:p@x", giving username "u" and password "p%40x", and the host starts at "h". The
        // credentials are appended to the record.
        ptrdiff_t end = pointer_;
        ptrdiff_t last_at = -1;
        while (!ends_authority(at(end), special)) {
          if (at(end) == '@') last_at = end;
          ++end;
        }
        if (last_at >= 0) {
          std::string_view userinfo = input_.substr(pointer_, last_at - pointer_);
          size_t colon = userinfo.find(':');
          append_percent_encoded(url_.username, userinfo.substr(0, colon), kUserinfoSet);
          if (colon != std::string_view::npos) {
            append_percent_encoded(url_.password, userinfo.substr(colon + 1), kUserinfoSet);
          }
          // "u@/" has credentials but nothing after the last "@".
          if (last_at + 1 == end) return failure("invalid URL: credentials without a host");
          pointer_ = last_at + 1;
        }
        state_ = State::host;
        // The host state starts on the byte after the last "@", or on the authority's first byte
        // when there is no "@".
        --pointer_;
        break;
      }

      case State::host:
      case State::hostname: {
        if (override_ && url_.scheme == "file") {
          --pointer_;
          state_ = State::file_host;
          break;
        }
        // The host runs to ":" (outside brackets) or the end of the authority.
        const bool special = url_.special();
        ptrdiff_t end = pointer_;
        bool inside_brackets = false;
        // Tracking brackets keeps the colons of "[::1]:80" in the host, so only the colon before
        // "80" starts the port.
        for (int b = at(end); !ends_authority(b, special); b = at(++end)) {
          if (b == ':' && !inside_brackets) break;
          if (b == '[') inside_brackets = true;
          if (b == ']') inside_brackets = false;
        }
        std::string_view text = input_.substr(pointer_, end - pointer_);
        if (at(end) == ':') {
          if (text.empty()) return failure("invalid host: missing host");
          // The hostname setter may not carry a port along with it.
          if (override_ == State::hostname) return Stop::rejected;
          if (!set_host(text, false)) return Stop::failure;
          // The next pass starts the port on the byte after ":".
          pointer_ = end;
          state_ = State::port;
        } else {
          pointer_ = end - 1;
          if (special && text.empty()) return failure("invalid host: missing host");
          if (override_ && text.empty() && (url_.includes_credentials() || url_.port >= 0)) {
            return Stop::rejected;
          }
          if (!set_host(text, false)) return Stop::failure;
          if (override_) return Stop::done;
          state_ = State::path_start;
        }
        break;
      }

      case State::port: {
        ptrdiff_t end = pointer_;
        while (in(at(end), kDigit)) ++end;
        // A setter accepts trailing junk, so "8080abc" sets 8080; a full parse rejects it.
        if (!ends_authority(at(end), url_.special()) && !override_) {
          return failure("invalid port: not a number");
        }
        if (end > pointer_) {
          uint32_t port = 0;
          for (ptrdiff_t i = pointer_; i < end && port <= 65535; ++i) {
            port = port * 10 + static_cast<uint32_t>(input_[i] - '0');
          }
          if (port > 65535) return failure("invalid port: out of range");
          bool is_default = static_cast<int>(port) == special_scheme_default_port(url_.scheme);
          url_.port = is_default ? -1 : static_cast<int32_t>(port);
          if (override_) return Stop::done;
        }
        if (override_) return Stop::rejected;
        state_ = State::path_start;
        pointer_ = end - 1;
        break;
      }

      case State::file:
        // The host starts out empty and is taken from the base only when the input does not begin
        // with a slash.
        url_.scheme = "file";
        url_.host_kind = HostKind::empty;
        url_.host.clear();
        if (c == '/' || c == '\\') {
          state_ = State::file_slash;
        } else if (base_ && base_->scheme() == "file") {
          url_.host_kind = base_->host_kind();
          url_.host = base_->hostname();
          url_.path = base_->pathname();
          url_.query = copy_of(base_->query());
          if (!start_query_or_fragment(c) && c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(input_.substr(pointer_))) {
              shorten_path();
            } else {
              url_.path.clear();
            }
            state_ = State::path;
            --pointer_;
          }
        } else {
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ && base_->scheme() == "file") {
            url_.host_kind = base_->host_kind();
            url_.host = base_->hostname();
            std::string_view base_path = base_->pathname();
            if (!starts_with_windows_drive_letter(input_.substr(pointer_)) &&
                first_segment_is_normalized_drive_letter(base_path)) {
              url_.path += base_path.substr(0, 3);
            }
          }
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::file_host: {
        ptrdiff_t end = pointer_;
        // The scan is always treated as special, so a backslash also ends a file host.
        for (int b = at(end); !ends_authority(b, true); b = at(++end)) {
        }
        std::string_view text = input_.substr(pointer_, end - pointer_);
        pointer_ = end - 1;
        if (!override_ && is_windows_drive_letter(text)) {
          // "file://C:/" names a drive, not a host: the letter starts the path.
          buffer_ = text;
          state_ = State::path;
        } else if (text.empty()) {
          url_.host_kind = HostKind::empty;
          url_.host.clear();
          if (override_) return Stop::done;
          state_ = State::path_start;
        } else {
          if (!set_host(text, true)) return Stop::failure;
          if (override_) return Stop::done;
          state_ = State::path_start;
        }
        break;
      }

      case State::path_start:
        if (url_.special()) {
          state_ = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!override_ && c == '?') {
          start_query();
        } else if (!override_ && c == '#') {
          start_fragment();
        } else if (c != kEof) {
          state_ = State::path;
          if (c != '/') --pointer_;
        } else if (override_ && url_.host_kind == HostKind::none) {
          url_.path += '/';
        }
        break;

      case State::path: {
        // One segment up to the next slash (or "?"/"#" unless overridden).
        const bool special = url_.special();
        ptrdiff_t end = pointer_;
        for (int b = at(end); b != kEof; b = at(++end)) {
          if (b == '/' || (special && b == '\\') || (!override_ && (b == '?' || b == '#'))) break;
        }
        append_percent_encoded(buffer_, input_.substr(pointer_, end - pointer_), kPathSet);
        pointer_ = end;
        const int d = at(end);
        const bool slash = d == '/' || (special && d == '\\');
        // ".." pops a segment: "/a/../b" ends as "/b". At the end of the path it still leaves a
        // trailing slash, so "/a/.." becomes "/". A lone "." adds nothing except that trailing
        // slash.
        if (is_double_dot_segment(buffer_)) {
          shorten_path();
          if (!slash) url_.path += '/';
        } else if (is_single_dot_segment(buffer_)) {
          if (!slash) url_.path += '/';
        } else {
          // Only the first segment of a file path is normalised: "C|" becomes "C:".
          if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
            buffer_[1] = ':';
          }
          url_.path += '/';
          url_.path += buffer_;
        }
        buffer_.clear();
        // After a "/", the state stays path, and the loop's increment starts the next segment past
        // the slash. "?" or "#" opens the query or fragment.
        start_query_or_fragment(d);
        break;
      }

      case State::opaque_path: {
        ptrdiff_t end = pointer_;
        for (int b = at(end); b != kEof && b != '?' && b != '#'; b = at(++end)) {
          // A space right before "?" or "#" is encoded so it survives
          // removal of the query or fragment.
          if (b == ' ' && (at(end + 1) == '?' || at(end + 1) == '#')) {
            url_.path += "%20";
          } else {
            append_percent_encoded(url_.path, static_cast<char>(b), kC0ControlSet);
          }
        }
        pointer_ = end;
        // pointer_ stays on the delimiter, so the query or fragment opened here begins on the byte
        // after it.
        start_query_or_fragment(at(end));
        break;
      }

      case State::query: {
        ptrdiff_t end = pointer_;
        // For a setter, the whole input, including any "#", belongs to the query.
        for (int b = at(end); b != kEof && (override_ || b != '#'); b = at(++end)) {
        }
        append_percent_encoded(*url_.query, input_.substr(pointer_, end - pointer_),
                               url_.special() ? kSpecialQuerySet : kQuerySet);
        pointer_ = end;
        if (at(end) == '#') start_fragment();
        break;
      }

      case State::fragment:
        append_percent_encoded(*url_.fragment, input_.substr(pointer_), kFragmentSet);
        // The fragment takes the rest of the input, so the loop ends at once.
        pointer_ = n;
        break;
    }
    // Stops after the step that reaches or passes the end, including the extra step for kEof.
    if (pointer_ >= n) return Stop::done;
  }
}

}  // namespace
}  // namespace detail

using detail::Machine;
using detail::OverrideResult;
using detail::Stop;
using detail::UrlRecord;

Result<Url> Parser::parse(std::string_view input, const Url* base) {
  // Limiting the input below UINT32_MAX keeps every offset within 32 bits; from_record checks the
  // assembled result again.
  if (input.size() >= UINT32_MAX) return fail("invalid URL: input of 4 GB or more");
  std::string storage;
  input = detail::clean_input(input, true, storage);
  UrlRecord record;
  Machine machine(input, base, record, std::nullopt);
  if (machine.run() != Stop::done) return fail(machine.error());
  std::optional<Url> url = from_record(record);
  if (!url) return fail("invalid URL: longer than 4 GB");
  return std::move(*url);
}

// Setters get no base and no trimming, and every non-done outcome becomes rejected without its
// text. Fields written before a refusal stay written, e.g. a host stored before a bad port.
OverrideResult Parser::parse_into(std::string_view input, UrlRecord& url, State state_override) {
  if (input.size() >= UINT32_MAX) return OverrideResult::rejected;
  std::string storage;
  input = detail::clean_input(input, false, storage);
  Machine machine(input, nullptr, url, state_override);
  return machine.run() == Stop::done ? OverrideResult::done : OverrideResult::rejected;
}

}  // namespace kestrel::url
