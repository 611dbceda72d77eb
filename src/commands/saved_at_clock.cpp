/*
 * Turns seconds and nanoseconds since the Unix epoch into RFC 3339 UTC text. The seconds are split
 * into whole days and a second of the day. The days become a civil date by integer arithmetic
 * alone, and the fraction is trimmed to 3, 6 or 9 digits. current_saved_at feeds this the
 * real-time clock.
 */
#include "src/commands/saved_at_clock.h"

#include <ctime>

#include <cstdio>

namespace mirel {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian), so that any
// second count works without relying on the C library's time_t range.
void civil_from_days(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  // era is floored even for negative day counts. Trace for day 0: days becomes 719468, era 4, doe
  // 135080, yoe 369, doy 306, mp 10, so day 1, month 1, year 369+1600+1, giving 1970-01-01.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string format_saved_at(int64_t seconds, uint32_t nanoseconds) {
  int64_t days = seconds / 86400;
  int64_t second_of_day = seconds % 86400;
  // Division truncates toward zero, so seconds -1 gives days 0 and second -1; this moves it to
  // second 86399 of day -1, which is 1969-12-31T23:59:59.
  if (second_of_day < 0) {
    second_of_day += 86400;
    days -= 1;
  }
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(days, year, month, day);
  const auto hour = static_cast<unsigned>(second_of_day / 3600);
  const auto minute = static_cast<unsigned>(second_of_day / 60 % 60);
  const auto second = static_cast<unsigned>(second_of_day % 60);

  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02u",
                        static_cast<long long>(year), month, day, hour, minute, second);
  std::string text(buffer, static_cast<std::size_t>(n));
  if (nanoseconds != 0) {
    // The shortest exact unit is picked: 500,000,000 ns gives .500, 1,500,000 gives .001500 and 1
    // gives .000000001.
    if (nanoseconds % 1'000'000 == 0) {
      n = std::snprintf(buffer, sizeof buffer, ".%03u", nanoseconds / 1'000'000);
    } else if (nanoseconds % 1'000 == 0) {
      n = std::snprintf(buffer, sizeof buffer, ".%06u", nanoseconds / 1'000);
    } else {
      n = std::snprintf(buffer, sizeof buffer, ".%09u", nanoseconds);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  text += "+00:00";
  return text;
}

std::string current_saved_at() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return format_saved_at(static_cast<int64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec));
}

}  // namespace mirel
