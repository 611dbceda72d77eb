// Wall-clock marks of the start-up steps, for the start-up benchmark: a
// build configured with KESTREL_STARTUP_MARKS writes "mark <epoch ms> <step>"
// lines to standard error; every other build compiles them away and writes
// nothing.
#pragma once

#ifdef KESTREL_STARTUP_MARKS
#include <unistd.h>

#include <cstdio>
#include <ctime>
#endif

namespace kestrel {

inline void startup_mark([[maybe_unused]] const char* step) {
#ifdef KESTREL_STARTUP_MARKS
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char line[128];
  const int size = std::snprintf(line, sizeof line, "mark %.3f %s\n",
                                 static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6, step);
  if (size > 0) {
    [[maybe_unused]] ssize_t written = write(
        STDERR_FILENO, line, static_cast<size_t>(size) < sizeof line ? size : sizeof line - 1);
  }
#endif
}

}  // namespace kestrel
