// The asynchronous runtime: a pool of worker threads running tasks to their end.
#pragma once

#include <functional>
#include <memory>

namespace kestrel {

// Handle of a spawned task. Dropping it neither cancels nor waits.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<void> token) : token_(std::move(token)) {}
  // Blocks until the task has ended (tests and shutdown only).
  void join() const;

 private:
  std::shared_ptr<void> token_;
};

class Runtime {
 public:
  explicit Runtime(unsigned workers = 0);  // 0: one per core, at least 2
  ~Runtime();                              // lets queued tasks finish
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  TaskHandle spawn(std::function<void()> task);
  bool on_worker_thread() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel
