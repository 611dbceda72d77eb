/*
 * Parses, prints and ranks Semantic Versioning 2.0.0 versions. parse walks the text with one
 * position: three core numbers joined by dots, then an optional "-" pre-release ending at the
 * first "+", then optional build metadata after it. The first fault stops parsing and becomes the
 * error text of the Result. compare_precedence ranks the core numerically and the pre-release
 * identifiers through compare_identifier, ignoring build metadata.
 */
#include "framework/config/semver.h"

#include <algorithm>

namespace kestrel {
namespace {

// Plain ASCII checks, independent of locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Reads one number of the version core at `pos`, which is left after it.
Result<uint64_t> read_core_number(std::string_view text, size_t& pos, std::string_view what) {
  const size_t start = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  const std::string_view digits = text.substr(start, pos - start);
  // Tells a wrong character from the end of the text: "1.x.3" reports 'x' where the minor number
  // should be, "1." a missing minor number.
  if (digits.empty()) {
    if (pos < text.size()) {
      return kestrel::fail("unexpected character '" + std::string(1, text[pos]) + "' where the " +
                           std::string(what) + " version number should be");
    }
    return kestrel::fail("missing " + std::string(what) + " version number");
  }
  // "0" is allowed, "01" is not.
  if (digits.size() > 1 && digits[0] == '0') {
    return kestrel::fail("leading zero in the " + std::string(what) + " version number");
  }
  uint64_t value = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // value*10+d fits exactly when value <= (UINT64_MAX-d)/10: 1844674407370955161 takes a final 5
    // (18446744073709551615) but not a 6.
    if (value > (UINT64_MAX - d) / 10) {
      return kestrel::fail("the " + std::string(what) + " version number does not fit in 64 bits");
    }
    value = value * 10 + d;
  }
  return value;
}

// Splits `part` at "." into identifiers and checks each.
Result<std::vector<std::string>> read_identifiers(std::string_view part, bool pre_release) {
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t dot = part.find('.', start);
    const std::string_view id =
        part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches a trailing dot, a doubled dot and an empty part, as in "1.0.0-" or "1.0.0-a..b".
    if (id.empty()) return kestrel::fail("empty identifier in the " + std::string(what));
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return kestrel::fail("unexpected character '" + std::string(1, c) + "' in the " +
                             std::string(what));
      }
    }
    // Only numeric pre-release identifiers reject leading zeros; "01" passes in build metadata and
    // "0a" anywhere.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return kestrel::fail("leading zero in the numeric pre-release identifier \"" +
                           std::string(id) + "\"");
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// all_digits is also true for an empty identifier; parse never produces one.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    // No leading zeros: a longer number is a larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  // Alphanumeric identifiers compare byte by byte, so "alpha" < "beta" and uppercase ranks below
  // lowercase.
  return a.compare(b) <=> 0;
}

void append_joined(std::string& out, const std::vector<std::string>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out.push_back('.');
    out += ids[i];
  }
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  if (text.empty()) return kestrel::fail("empty version text");
  SemanticVersion v;
  size_t pos = 0;
  // The names feed the error messages and the pointers let one loop fill all three core fields.
  const std::string_view names[] = {"major", "minor", "patch"};
  uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto number = read_core_number(text, pos, names[i]);
    // The error is rewrapped because a Result<uint64_t> does not convert to a
    // Result<SemanticVersion>.
    if (!number) return kestrel::fail(number.error());
    *fields[i] = *number;
    // A dot is required after the major and minor numbers only; what may follow the patch is
    // checked below.
    if (i < 2) {
      if (pos >= text.size() || text[pos] != '.') {
        if (pos >= text.size()) {
          return kestrel::fail("missing " + std::string(names[i + 1]) + " version number");
        }
        return kestrel::fail("unexpected character '" + std::string(1, text[pos]) + "' after the " +
                             std::string(names[i]) + " version number");
      }
      ++pos;
    }
  }
  if (pos < text.size() && text[pos] != '-' && text[pos] != '+') {
    return kestrel::fail("unexpected character '" + std::string(1, text[pos]) +
                         "' after the patch version number");
  }
  // The first "+" ends any pre-release; another "+" in the metadata fails the identifier character
  // check.
  const size_t plus = text.find('+', pos);
  if (pos < text.size() && text[pos] == '-') {
    // For "1.0.0-rc.1+b.5", pos is 5 and plus is 10, so the pre-release text is "rc.1" and the
    // metadata "b.5".
    const size_t end = plus == std::string_view::npos ? text.size() : plus;
    auto ids = read_identifiers(text.substr(pos + 1, end - pos - 1), true);
    if (!ids) return kestrel::fail(ids.error());
    v.pre_release = std::move(*ids);
  }
  // Build metadata may appear without a pre-release, as in "1.0.0+b".
  if (plus != std::string_view::npos) {
    auto ids = read_identifiers(text.substr(plus + 1), false);
    if (!ids) return kestrel::fail(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

// Output of a parsed version parses back to an equal value.
std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) {
    out.push_back('-');
    append_joined(out, pre_release);
  }
  if (!build.empty()) {
    out.push_back('+');
    append_joined(out, build);
  }
  return out;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Differing core numbers have already returned, so this ranks 1.0.0 above 1.0.0-rc.1.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // The release ranks above its pre-releases.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the shorter list ranks lower (alpha < alpha.1). Versions
  // differing only in build metadata rank equal here yet compare unequal under ==.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace kestrel
