// The way out of start-up for failures that a correct build never meets.
#pragma once

#include <string_view>

namespace mirel {

inline constexpr int kStartUpFailureStatus = 101;

// Writes `message` and a line break to standard error and ends the process
// with status 101.
[[noreturn]] void stop_start_up(std::string_view message);

}  // namespace mirel
