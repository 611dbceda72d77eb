#include "framework/plugins/store_lock_wait.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace kestrel::plugins {

std::shared_ptr<StoreLockWait> StoreLockWait::start(int fd) {
  std::shared_ptr<StoreLockWait> wait(new StoreLockWait());
  wait->fd_ = fd;
  // The thread keeps the wait alive; it ends when flock returns.
  std::thread([wait] { wait->run(); }).detach();
  return wait;
}

void StoreLockWait::run() {
  int fd;
  {
    std::lock_guard guard(mutex_);
    fd = fd_;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  const int error = rc == 0 ? 0 : errno;
  std::lock_guard guard(mutex_);
  if (given_up_ || error != 0) {
    // Closing the only descriptor of the open file lets go of the lock.
    ::close(fd_);
    fd_ = -1;
  }
  error_ = error;
  granted_ = error == 0;
  changed_.notify_all();
}

StoreLockWait::Outcome StoreLockWait::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return granted_ || error_ != 0; });
  return {granted_ ? fd_ : -1, error_};
}

StoreLockWait::Outcome StoreLockWait::give_up() {
  std::lock_guard guard(mutex_);
  if (!granted_ && error_ == 0) given_up_ = true;
  return {granted_ ? fd_ : -1, error_};
}

}  // namespace kestrel::plugins
