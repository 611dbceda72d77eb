// How long the loop thread works on one step of a page call, for the call
// benchmark: a build configured with KESTREL_STARTUP_MARKS writes
// "busy <epoch ms> <thread CPU µs> <wall µs> <step> <bytes>" lines to standard
// error as each marked step ends (the epoch time of its end); every other
// build compiles them away and writes nothing.
#pragma once

#include <cstddef>

#ifdef KESTREL_STARTUP_MARKS
#include <unistd.h>

#include <cstdio>
#include <ctime>
#endif

namespace kestrel {

#ifdef KESTREL_STARTUP_MARKS
class LoopBusyMark {
 public:
  explicit LoopBusyMark(const char* step, size_t bytes = 0) : step_(step), bytes_(bytes) {
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_);
    clock_gettime(CLOCK_MONOTONIC, &wall_);
  }
  ~LoopBusyMark() {
    timespec cpu{}, wall{}, epoch{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_REALTIME, &epoch);
    char line[192];
    const int size = std::snprintf(
        line, sizeof line, "busy %.3f %.1f %.1f %s %zu\n",
        static_cast<double>(epoch.tv_sec) * 1e3 + static_cast<double>(epoch.tv_nsec) / 1e6,
        microseconds(cpu_, cpu), microseconds(wall_, wall), step_, bytes_);
    if (size > 0) {
      [[maybe_unused]] ssize_t written = write(
          STDERR_FILENO, line, static_cast<size_t>(size) < sizeof line ? size : sizeof line - 1);
    }
  }
  LoopBusyMark(const LoopBusyMark&) = delete;
  LoopBusyMark& operator=(const LoopBusyMark&) = delete;

 private:
  static double microseconds(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1e6 +
           static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e3;
  }
  const char* step_;
  size_t bytes_;
  timespec cpu_{};
  timespec wall_{};
};
#else
class LoopBusyMark {
 public:
  explicit LoopBusyMark(const char*, size_t = 0) {}
  ~LoopBusyMark() {}  // NOLINT: keeps the unused-variable warning off a marked scope
  LoopBusyMark(const LoopBusyMark&) = delete;
  LoopBusyMark& operator=(const LoopBusyMark&) = delete;
};
#endif

}  // namespace kestrel
