// Waiting for the store file's flock without polling: the blocking call runs
// in a thread of its own, so that the waiter can stop waiting when the
// holder makes no progress. A wait given up leaves that thread to let go of
// the lock as soon as it is granted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kestrel::plugins {

class StoreLockWait {
 public:
  // Starts the blocking wait for an exclusive flock on `fd`, which the wait
  // owns from now on.
  static std::shared_ptr<StoreLockWait> start(int fd);

  // Where the wait stands: `fd` the descriptor, locked, once the lock is
  // granted (else -1); `error` the errno of a failed flock (the descriptor
  // is closed then).
  struct Outcome {
    int fd = -1;
    int error = 0;
  };

  // Waits at most until `deadline`.
  Outcome wait_until(std::chrono::steady_clock::time_point deadline);

  // Stops waiting: the lock is let go as soon as it is granted. Should it
  // have been granted meanwhile, the locked descriptor is given as by
  // wait_until and nothing is given up.
  Outcome give_up();

 private:
  StoreLockWait() = default;
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  int fd_ = -1;
  int error_ = 0;
  bool granted_ = false;
  bool given_up_ = false;
};

}  // namespace kestrel::plugins
