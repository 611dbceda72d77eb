/*
 * Parses the host part of a URL into a ParsedHost of kind ipv6, ipv4, domain, opaque or empty,
 * together with its serialised text. parse_host chooses the path: bracketed input goes to the IPv6
 * parser; opaque hosts are only checked and percent-encoded; any other input is percent-decoded,
 * mapped by domain_to_ascii (plain lowercasing for ASCII, the ICU UTS #46 processor otherwise),
 * checked for forbidden bytes and, when its last label is numeric, handed to the IPv4 parser. Each
 * rejection returns fail with a message.
 */
#include "framework/url/host_parser.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "framework/url/character_sets-inl.h"

namespace kestrel::url::detail {
namespace {

// ---- IPv4 ------------------------------------------------------------------

// Above every IPv4 limit; larger numbers saturate here so they cannot wrap.
constexpr uint64_t kHugeNumber = uint64_t{1} << 40;

struct Ipv4Number {
  uint64_t value = 0;
  bool valid = false;
};

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal.
Ipv4Number parse_ipv4_number(std::string_view input) {
  if (input.empty()) return {};
  unsigned radix = 10;
  // "0x" alone leaves nothing to read and parses as 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : input) {
    unsigned d;
    if (radix == 16) {
      if (!is(c, kHexDigit)) return {};
      d = static_cast<unsigned>(hex_value(c));
    } else {
      if (!is(c, kDigit) || static_cast<unsigned>(c - '0') >= radix) return {};
      d = static_cast<unsigned>(c - '0');
    }
    value = value * radix + d;
    // Saturating stops value from wrapping on long inputs while still failing every later range
    // check.
    if (value > kHugeNumber) value = kHugeNumber;
  }
  return {value, true};
}

// True when the last label is a number, so the host must be an IPv4 address.
bool ends_in_a_number(std::string_view host) {
  // One trailing dot is ignored, as in "1.2.3.4."; a host of just "." is not a number.
  if (!host.empty() && host.back() == '.') {
    if (host.size() == 1) return false;
    host.remove_suffix(1);
  }
  size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is(c, kDigit);
  if (all_digits) return true;
  // "0x" followed by hex digits, or by nothing, also counts as a number.
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2)) {
      if (!is(c, kHexDigit)) return false;
    }
    return true;
  }
  return false;
}

Result<ParsedHost> parse_ipv4(std::string_view input) {
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  size_t start = 0;
  while (true) {
    size_t dot = input.find('.', start);
    std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Checked before parsing, so a fifth part fails even when it is numeric.
    if (count == 4) return fail("invalid host: IPv4 address with too many parts");
    Ipv4Number n = parse_ipv4_number(part);
    if (!n.valid) return fail("invalid host: non-numeric IPv4 part");
    numbers[count++] = n.value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("invalid host: IPv4 part out of range");
  }
  uint64_t last = numbers[count - 1];
  // The last part fills every byte the earlier parts leave: below 2^32 with one part, 2^24 with
  // two, 2^8 with four. "1.65536" passes and becomes 1.1.0.0.
  if (last >= (uint64_t{1} << (8 * (5 - count)))) {
    return fail("invalid host: IPv4 part out of range");
  }
  uint64_t address = last;
  // Earlier part i goes into byte 3 - i, counting bytes from the lowest.
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  ParsedHost host{HostKind::ipv4, {}};
  for (int shift = 24; shift >= 0; shift -= 8) {
    host.text += std::to_string((address >> shift) & 0xFF);
    if (shift) host.text += '.';
  }
  return host;
}

// ---- IPv6 ------------------------------------------------------------------

Result<ParsedHost> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  const size_t n = input.size();
  // at returns -1 past the end, so lookahead needs no separate bounds checks.
  auto at = [&](size_t i) -> int { return i < n ? static_cast<uint8_t>(input[i]) : -1; };
  constexpr auto kInvalid = "invalid host: invalid IPv6 address";

  // A leading ':' must begin "::"; piece and compress then both become 1.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail(kInvalid);
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return fail(kInvalid);
    if (at(p) == ':') {
      if (compress) return fail(kInvalid);
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // At most four hex digits form one piece; a fifth digit reaches the check below and fails.
    while (length < 4 && at(p) != -1 && is(static_cast<char>(at(p)), kHexDigit)) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail(kInvalid);
      // The digits just read were taken as hex; they are reread as the first IPv4 number.
      p -= length;
      // The dotted address needs two free pieces, so it may start no later than piece 6.
      if (piece > 6) return fail("invalid host: IPv4 part of IPv6 address out of place");
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail(kInvalid);
          }
        }
        if (at(p) == -1 || !is(static_cast<char>(at(p)), kDigit)) return fail(kInvalid);
        while (at(p) != -1 && is(static_cast<char>(at(p)), kDigit)) {
          int digit = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = digit;
          } else if (ipv4_piece == 0) {
            // IPv4 numbers may not have leading zeros: "01" fails.
            return fail(kInvalid);
          } else {
            ipv4_piece = ipv4_piece * 10 + digit;
          }
          if (ipv4_piece > 255) return fail(kInvalid);
          ++p;
        }
        // Two numbers share one piece: "1.2" gives 0x0102.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail(kInvalid);
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A ':' ending the input is invalid, as in "1:".
      if (at(p) == -1) return fail(kInvalid);
    } else if (at(p) != -1) {
      return fail(kInvalid);
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  // Moves the pieces written after the compression point to the end and leaves zeros in the gap:
  // for "1::2" compress is 2 and piece is 3, so address[2] and address[7] swap, giving
  // 1,0,0,0,0,0,0,2.
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail(kInvalid);
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  size_t best_start = 8, best_len = 1;
  // best_start stays 8, an index the output loop never meets, when no run of two zeros exists.
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  ParsedHost host{HostKind::ipv6, "["};
  constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // A run at the start prints "::"; elsewhere one ':' suffices because the previous piece
      // already wrote its separator, so 1,0,0,2,... prints "1::2:..." and a run ending the address
      // prints "1::".
      host.text += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (v >> shift) & 0xF;
      // Leading zero digits are dropped but the last digit is always written, so 0x00A0 prints
      // "a0" and 0 prints "0".
      if (d || started || shift == 0) {
        host.text += kHex[d];
        started = true;
      }
    }
    if (i != 7) host.text += ':';
  }
  host.text += ']';
  return host;
}

// ---- Domains ---------------------------------------------------------------

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The UTS #46 processor with the URL Standard's flags: CheckBidi,
// CheckJoiners, non-transitional; no STD3 rules. Hyphen and DNS length
// checks are off and are masked out of the errors below. Created once and
// immutable afterwards, so it is safe to share between threads.
const UIDNA* uts46() {
  // Built on the first call; when ICU fails to open the processor the pointer stays null and
  // callers report IDNA as unavailable.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? p : nullptr);
  }();
  return idna.get();
}

constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Reports whether any label starts with "xn--" in any letter case; OR-ing 0x20 lowercases the
// ASCII letters. Such labels are ASCII yet still have to go through ICU to be checked.
bool has_punycode_label(std::string_view domain) {
  size_t start = 0;
  while (start <= domain.size()) {
    if (domain.size() - start >= 4 && (domain[start] | 0x20) == 'x' &&
        (domain[start + 1] | 0x20) == 'n' && domain[start + 2] == '-' && domain[start + 3] == '-') {
      return true;
    }
    size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  // Any byte of 0x80 or above sends the domain through ICU.
  for (char c : domain) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  std::string result;
  if (ascii && !has_punycode_label(domain)) {
    // For ASCII without punycode labels UTS #46 with these flags only lowercases.
    result.resize(domain.size());
    for (size_t i = 0; i < domain.size(); ++i) result[i] = ascii_lower(domain[i]);
  } else {
    const UIDNA* idna = uts46();
    if (!idna) return fail("invalid host: IDNA unavailable");
    // Keeps the int32_t conversion and the size * 4 + 64 buffer estimate from overflowing.
    if (domain.size() > INT32_MAX / 4) return fail("invalid host: too long");
    result.resize(domain.size() * 4 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(),
                                              static_cast<int32_t>(domain.size()), result.data(),
                                              static_cast<int32_t>(result.size()), &info, &status);
      // On overflow ICU reports the needed length; the buffer is resized once and the call
      // repeated.
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<size_t>(length));
        continue;
      }
      // Any error bit outside the masked hyphen and length errors rejects the host.
      if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
        return fail("invalid host: IDNA processing failed");
      }
      result.resize(static_cast<size_t>(length));
      break;
    }
  }
  // Rejects empty input and an empty result from ICU.
  if (result.empty()) return fail("invalid host: empty after IDNA processing");
  return result;
}

Result<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input[0] == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("invalid host: unclosed IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Opaque hosts skip IDNA: they are only checked for forbidden host bytes, and C0 controls and
  // bytes from 0x7F up are percent-encoded.
  if (is_opaque) {
    for (char c : input) {
      if (is(c, kForbiddenHost)) return fail("invalid host: forbidden code point");
    }
    ParsedHost host{input.empty() ? HostKind::empty : HostKind::opaque, {}};
    append_percent_encoded(host.text, input, kC0ControlSet);
    return host;
  }
  std::string decoded;
  // Decoding comes before IDNA, so "%41" reaches domain_to_ascii as 'A' and ends up as 'a'.
  if (input.find('%') != std::string_view::npos) {
    append_percent_decoded(decoded, input);
    input = decoded;
  }
  Result<std::string> ascii = domain_to_ascii(input);
  if (!ascii) return fail(std::move(ascii).error());
  std::string domain = std::move(ascii).value();
  for (char c : domain) {
    // Runs on the final ASCII text, so bytes produced by percent-decoding, such as the '%' from
    // "%25", are rejected too.
    if (is(c, kForbiddenDomain)) return fail("invalid host: forbidden code point");
  }
  if (ends_in_a_number(domain)) return parse_ipv4(domain);
  return ParsedHost{HostKind::domain, std::move(domain)};
}

}  // namespace kestrel::url::detail
