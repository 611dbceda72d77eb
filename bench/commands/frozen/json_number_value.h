// The value of a JSON number token, as the store file readers keep it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/commands/frozen/json_scan.h"
#include "framework/base/json.h"

namespace mirel::frozen::json_scan {

enum class Number {
  value,         // read, and kept in `out`
  out_of_range,  // a number, but too large for a double
  not_number,    // the text at p is not a number
};

// Reads the number at p into `out` and moves p past it. Integers that fit
// in 64 bits become integers, others doubles.
inline Number read_number_value(const char*& p, const char* end, kestrel::Json& out) {
  const char* const start = p;
  const bool negative = p != end && *p == '-';
  bool integer = true;
  if (!scan_number(p, end, integer)) return Number::not_number;
  if (integer) {
    if (negative) {
      int64_t value = 0;
      auto [stop, error] = std::from_chars(start, p, value);
      if (error == std::errc() && stop == p) {
        out = value;
        return Number::value;
      }
    } else {
      uint64_t value = 0;
      auto [stop, error] = std::from_chars(start, p, value);
      if (error == std::errc() && stop == p) {
        out = value;
        return Number::value;
      }
    }
  }
  // The general reader's conversion (strtod), so that both agree on every digit.
  const std::string digits(start, p);
  const double value = std::strtod(digits.c_str(), nullptr);
  if (!std::isfinite(value)) return Number::out_of_range;  // an overflow to the general reader
  out = value;
  return Number::value;
}

}  // namespace mirel::frozen::json_scan
