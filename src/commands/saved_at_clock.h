// The saved-at text of a draft: the real-time clock as RFC 3339 UTC text with
// the offset "+00:00" and a fraction of 0, 3, 6 or 9 digits.
#pragma once

#include <cstdint>
#include <string>

namespace mirel {

// `seconds` since the Unix epoch and `nanoseconds` within that second
// (0..999,999,999). The fraction is left out for 0 ns, else written with the
// fewest of 3, 6 or 9 digits that hold it exactly.
std::string format_saved_at(int64_t seconds, uint32_t nanoseconds);

// The current time (CLOCK_REALTIME), formatted as above.
std::string current_saved_at();

}  // namespace mirel
