// The worker pool behind Runtime.
#include "framework/core/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel {
namespace {

// Completion flag of one task, shared with its handle.
struct TaskState {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
};

// The queue is shared with the workers so that a worker that outlives the
// Runtime (the Runtime being destroyed from one of its own tasks) still has
// it.
struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
};

void worker_loop(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue->mutex);
      queue->cv.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
      if (queue->tasks.empty()) return;  // stopping and drained
      task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    task();
  }
}

}  // namespace

void TaskHandle::join() const {
  if (!token_) return;
  auto* state = static_cast<TaskState*>(token_.get());
  std::unique_lock lock(state->mutex);
  state->done_cv.wait(lock, [&] { return state->done; });
}

struct Runtime::Impl {
  std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  std::vector<std::thread> workers;
  std::vector<std::thread::id> worker_ids;  // fixed after construction
};

Runtime::Runtime(unsigned workers) : impl_(std::make_unique<Impl>()) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  impl_->workers.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    impl_->workers.emplace_back(worker_loop, impl_->queue);
    impl_->worker_ids.push_back(impl_->workers.back().get_id());
  }
}

Runtime::~Runtime() {
  {
    std::lock_guard lock(impl_->queue->mutex);
    impl_->queue->stopping = true;
  }
  impl_->queue->cv.notify_all();
  for (auto& worker : impl_->workers) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();  // destroyed from its own task: it ends after that task
    } else {
      worker.join();
    }
  }
}

TaskHandle Runtime::spawn(std::function<void()> task) {
  auto state = std::make_shared<TaskState>();
  auto body = [state, task = std::move(task)]() mutable {
    task();
    task = nullptr;  // release what the task holds before reporting the end
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
    }
    state->done_cv.notify_all();
  };
  {
    std::lock_guard lock(impl_->queue->mutex);
    impl_->queue->tasks.push_back(std::move(body));
  }
  impl_->queue->cv.notify_one();
  return TaskHandle(std::static_pointer_cast<void>(state));
}

bool Runtime::on_worker_thread() const {
  return std::ranges::find(impl_->worker_ids, std::this_thread::get_id()) !=
         impl_->worker_ids.end();
}

}  // namespace kestrel
