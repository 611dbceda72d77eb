/*
 * Writes a failure message on its own line to standard error, then exits with status 101.
 */
#include "context/start_up_failure.h"

#include <cstdio>
#include <cstdlib>

namespace mirel {

void stop_start_up(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(kStartUpFailureStatus);
}

}  // namespace mirel
