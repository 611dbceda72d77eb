// Private: byte classes and percent-encode sets of the URL parser, as tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/url/hex.h"

namespace kestrel::url::detail {

// A set of bytes as a 256-bit constexpr bitset.
struct ByteSet {
  // Byte b is bit (b & 63) of words[b >> 6], so each word covers 64 consecutive byte values.
  uint64_t words[4] = {0, 0, 0, 0};

  // For '#' (0x23) this reads word 0, bit 35; for 0x80 it reads word 2, bit 0.
  constexpr bool has(uint8_t c) const { return (words[c >> 6] >> (c & 63)) & 1; }
  // Returns a widened copy and leaves *this unchanged, so sets can be chained inside constant
  // expressions.
  constexpr ByteSet with(std::initializer_list<uint8_t> bytes) const {
    ByteSet s = *this;
    for (uint8_t b : bytes) s.words[b >> 6] |= uint64_t{1} << (b & 63);
    return s;
  }
  constexpr ByteSet with_range(uint8_t first, uint8_t last) const {
    ByteSet s = *this;
    // The counter is unsigned rather than uint8_t so that a range ending at 0xFF stops; an 8-bit
    // counter would wrap to 0 and never exceed last.
    for (unsigned b = first; b <= last; ++b) s.words[b >> 6] |= uint64_t{1} << (b & 63);
    return s;
  }
};

// The percent-encode sets. Every set holds the C0 controls and all bytes above
// 0x7E, so encoding a UTF-8 code point byte by byte equals encoding it whole.
inline constexpr ByteSet kC0ControlSet = ByteSet{}.with_range(0x00, 0x1F).with_range(0x7F, 0xFF);
// Each set is a superset of the set it is built from, so a byte encoded by the smaller set is
// encoded by the larger one too.
inline constexpr ByteSet kFragmentSet = kC0ControlSet.with({' ', '"', '<', '>', '`'});
inline constexpr ByteSet kQuerySet = kC0ControlSet.with({' ', '"', '#', '<', '>'});
inline constexpr ByteSet kSpecialQuerySet = kQuerySet.with({'\''});
inline constexpr ByteSet kPathSet = kQuerySet.with({'?', '`', '{', '}'});
// The range '[' to '^' adds '[', '\\', ']' and '^'.
inline constexpr ByteSet kUserinfoSet =
    kPathSet.with({'/', ':', ';', '=', '@', '|'}).with_range('[', '^');
// '$' to '&' adds '$', '%' and '&'.
inline constexpr ByteSet kComponentSet = kUserinfoSet.with({'+', ','}).with_range('$', '&');
// '\'' to ')' adds the apostrophe and both parentheses.
inline constexpr ByteSet kFormSet = kComponentSet.with({'!', '~'}).with_range('\'', ')');
// Everything but ASCII alphanumerics and "-", ".", "_", "~".
inline constexpr ByteSet kUnreservedComplement = ByteSet{}
                                                     .with_range(0x00, 0x2C)
                                                     .with({'/'})
                                                     .with_range(':', '@')
                                                     .with_range('[', '^')
                                                     .with({'`'})
                                                     .with_range('{', '}')
                                                     .with_range(0x7F, 0xFF);

// These checks pin the edges of each set at compile time, so a wrong range or a dropped byte stops
// the build.
static_assert(kC0ControlSet.has(0x00) && kC0ControlSet.has(0x1F) && !kC0ControlSet.has(' '));
static_assert(kC0ControlSet.has(0x7F) && kC0ControlSet.has(0x80) && kC0ControlSet.has(0xFF));
static_assert(!kC0ControlSet.has('~') && !kFragmentSet.has('#') && kFragmentSet.has('`'));
static_assert(kQuerySet.has('#') && !kQuerySet.has('\'') && kSpecialQuerySet.has('\''));
static_assert(kPathSet.has('?') && kPathSet.has('{') && !kPathSet.has('^') && !kPathSet.has('/'));
static_assert(kUserinfoSet.has('^') && kUserinfoSet.has('\\') && !kUserinfoSet.has('$'));
static_assert(kComponentSet.has('$') && kComponentSet.has('%') && !kComponentSet.has('!'));
static_assert(kFormSet.has('(') && kFormSet.has('~') && !kFormSet.has('*') && !kFormSet.has('-'));
static_assert(!kUnreservedComplement.has('a') && !kUnreservedComplement.has('Z') &&
              !kUnreservedComplement.has('0') && !kUnreservedComplement.has('-') &&
              !kUnreservedComplement.has('.') && !kUnreservedComplement.has('_') &&
              !kUnreservedComplement.has('~') && kUnreservedComplement.has('/') &&
              kUnreservedComplement.has('@') && kUnreservedComplement.has('`') &&
              kUnreservedComplement.has(' ') && kUnreservedComplement.has(0x80));

// Byte classes used by the parser, one flag per bit.
enum ByteClass : uint8_t {
  kAlpha = 1 << 0,
  kDigit = 1 << 1,
  kHexDigit = 1 << 2,
  kSchemeByte = 1 << 3,       // alphanumeric, "+", "-", "."
  kForbiddenHost = 1 << 4,    // forbidden host code points
  kForbiddenDomain = 1 << 5,  // forbidden domain code points
  kC0OrSpace = 1 << 6,        // trimmed from both ends of the input
  kTabOrNewline = 1 << 7,     // removed from anywhere in the input
};

// Builds the flag mask of one byte value; bytes 0x80 and above match none of the tests and get no
// flag.
constexpr uint8_t classify(unsigned c) {
  uint8_t k = 0;
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  bool digit = c >= '0' && c <= '9';
  if (alpha) k |= kAlpha;
  if (digit) k |= kDigit;
  if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) k |= kHexDigit;
  if (alpha || digit || c == '+' || c == '-' || c == '.') k |= kSchemeByte;
  // The explicit length of 17 keeps the leading NUL inside the view; built from the literal alone,
  // the view would end at that NUL and be empty.
  constexpr std::string_view forbidden_host{"\0\t\n\r #/:<>?@[\\]^|", 17};
  if (forbidden_host.find(static_cast<char>(c)) != std::string_view::npos) k |= kForbiddenHost;
  // Forbidden domain bytes are the forbidden host ones plus every C0 control, '%' and DEL, so '%'
  // passes the host check but fails the domain check.
  if ((k & kForbiddenHost) || c <= 0x1F || c == '%' || c == 0x7F) k |= kForbiddenDomain;
  // Includes the space, 0x20, along with every C0 control.
  if (c <= 0x20) k |= kC0OrSpace;
  if (c == '\t' || c == '\n' || c == '\r') k |= kTabOrNewline;
  return k;
}

struct ByteClassTable {
  uint8_t entries[256];
};
// Runs classify once per byte value during constant evaluation, so a lookup at run time is a
// single index.
constexpr ByteClassTable make_byte_class_table() {
  ByteClassTable t{};
  for (unsigned c = 0; c < 256; ++c) t.entries[c] = classify(c);
  return t;
}
inline constexpr ByteClassTable kByteClasses = make_byte_class_table();
static_assert(sizeof(kByteClasses.entries) == 256);
static_assert(kByteClasses.entries[uint8_t{'|'}] & kForbiddenHost);
static_assert(kByteClasses.entries[0] & kForbiddenHost);
static_assert(!(kByteClasses.entries[uint8_t{'%'}] & kForbiddenHost));
static_assert(kByteClasses.entries[uint8_t{'%'}] & kForbiddenDomain);
static_assert(kByteClasses.entries[0x7F] & kForbiddenDomain);
static_assert(!(kByteClasses.entries[uint8_t{'-'}] & kForbiddenDomain));
static_assert(!(kByteClasses.entries[0x80] & (kForbiddenDomain | kC0OrSpace)));
static_assert(kByteClasses.entries[uint8_t{'f'}] & kHexDigit &&
              !(kByteClasses.entries[uint8_t{'g'}] & kHexDigit));
static_assert(kByteClasses.entries[uint8_t{'.'}] & kSchemeByte &&
              !(kByteClasses.entries[uint8_t{'_'}] & kSchemeByte));

// True when the byte has any of the flags in cls, not all of them: is(c, kAlpha | kDigit) accepts
// letters and digits.
inline bool is(uint8_t c, uint8_t cls) { return kByteClasses.entries[c] & cls; }
// The cast maps negative chars to 128 through 255, so a signed char never indexes below the table.
inline bool is(char c, uint8_t cls) { return kByteClasses.entries[static_cast<uint8_t>(c)] & cls; }
// Only 'A' to 'Z' change, so UTF-8 bytes pass through untouched.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline int hex_value(char c) { return hex_digit_value(c); }

// "%00" to "%FF", three bytes each.
inline constexpr char kPercentHex[] =
    "%00%01%02%03%04%05%06%07%08%09%0A%0B%0C%0D%0E%0F"
    "%10%11%12%13%14%15%16%17%18%19%1A%1B%1C%1D%1E%1F"
    "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2D%2E%2F"
    "%30%31%32%33%34%35%36%37%38%39%3A%3B%3C%3D%3E%3F"
    "%40%41%42%43%44%45%46%47%48%49%4A%4B%4C%4D%4E%4F"
    "%50%51%52%53%54%55%56%57%58%59%5A%5B%5C%5D%5E%5F"
    "%60%61%62%63%64%65%66%67%68%69%6A%6B%6C%6D%6E%6F"
    "%70%71%72%73%74%75%76%77%78%79%7A%7B%7C%7D%7E%7F"
    "%80%81%82%83%84%85%86%87%88%89%8A%8B%8C%8D%8E%8F"
    "%90%91%92%93%94%95%96%97%98%99%9A%9B%9C%9D%9E%9F"
    "%A0%A1%A2%A3%A4%A5%A6%A7%A8%A9%AA%AB%AC%AD%AE%AF"
    "%B0%B1%B2%B3%B4%B5%B6%B7%B8%B9%BA%BB%BC%BD%BE%BF"
    "%C0%C1%C2%C3%C4%C5%C6%C7%C8%C9%CA%CB%CC%CD%CE%CF"
    "%D0%D1%D2%D3%D4%D5%D6%D7%D8%D9%DA%DB%DC%DD%DE%DF"
    "%E0%E1%E2%E3%E4%E5%E6%E7%E8%E9%EA%EB%EC%ED%EE%EF"
    "%F0%F1%F2%F3%F4%F5%F6%F7%F8%F9%FA%FB%FC%FD%FE%FF";
// Three bytes for each of the 256 values plus the literal's terminating NUL.
static_assert(sizeof(kPercentHex) == 256 * 3 + 1);

inline void append_percent_encoded_byte(std::string& out, uint8_t c) {
  // Entry c starts at offset 3 * c: for c = 0x2F the offset is 141 and the appended text is "%2F".
  out.append(kPercentHex + 3 * c, 3);
}

// Appends `input` to `out`, writing bytes of `set` as "%XX".
inline void append_percent_encoded(std::string& out, std::string_view input, const ByteSet& set) {
  // run marks the first byte not yet copied, so stretches needing no encoding are appended in one
  // call.
  size_t run = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(input[i]);
    if (!set.has(c)) continue;
    // With kQuerySet and input "a b": at i = 1 "a" is appended, then "%20", and run becomes 2; the
    // append after the loop adds "b", giving "a%20b".
    out.append(input.data() + run, i - run);
    append_percent_encoded_byte(out, c);
    run = i + 1;
  }
  out.append(input.data() + run, input.size() - run);
}

inline void append_percent_encoded(std::string& out, char c, const ByteSet& set) {
  if (set.has(static_cast<uint8_t>(c))) {
    append_percent_encoded_byte(out, static_cast<uint8_t>(c));
  } else {
    out += c;
  }
}

// Bytewise percent-decoding: "%" and two hex digits become one byte.
inline void append_percent_decoded(std::string& out, std::string_view input) {
  for (size_t i = 0; i < input.size(); ++i) {
    // A '%' not followed by two hex digits is copied as is: "%4g" and a trailing "%4" stay
    // literal, while "%41" becomes 'A'.
    if (input[i] == '%' && i + 2 < input.size() && is(input[i + 1], kHexDigit) &&
        is(input[i + 2], kHexDigit)) {
      // Decoding is a single pass, so "%2541" yields "%41", not "A"; the result may also be
      // invalid UTF-8.
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
}

}  // namespace kestrel::url::detail
