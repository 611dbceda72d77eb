// The worker pool behind Runtime.
//
// Page calls come in bursts of tiny tasks from the event-loop thread, so the
// pool spends as little as it can on hand-over: a sleeping worker is woken
// only when no other woken worker is still on its way to the queue (that one
// takes the new task, and wakes the next worker itself if more are waiting),
// and every sleeping worker has its own wake-up word, so waking one never
// blocks the posting thread (as a shared condition variable can).
#include "framework/core/runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kestrel {
namespace {

// A task and its completion flag, shared by the queue and the task's handle.
struct TaskState {
  explicit TaskState(std::function<void()> task) : body(std::move(task)) {}
  std::function<void()> body;
  std::atomic<uint32_t> done{0};
};

// Where one worker sleeps while it is on the idle list. On Linux it sleeps
// on the word itself (std::atomic::wait would first spin and yield the CPU a
// few times, which only slows a pool whose waits are mostly long).
struct Parking {
  std::atomic<uint32_t> awake{0};

  void sleep() {
    while (awake.load(std::memory_order_acquire) == 0) {
#if defined(__linux__)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&awake), FUTEX_WAIT_PRIVATE, 0, nullptr,
              nullptr, 0);
#else
      awake.wait(0);
#endif
    }
  }

  void wake() {
    awake.store(1, std::memory_order_release);
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&awake), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
#else
    awake.notify_one();
#endif
  }
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

// Shared with the workers, so that a worker that outlives the Runtime (the
// Runtime being destroyed from one of its own tasks) still has it.
struct Pool {
  explicit Pool(unsigned workers) : parkings(workers) {}

  std::mutex mutex;
  std::deque<std::shared_ptr<TaskState>> tasks;
  std::vector<Parking*> idle;  // sleeping workers, the latest last
  unsigned waking = 0;         // woken workers that have not looked at the queue yet
  bool stopping = false;
  std::vector<Parking> parkings;  // one per worker, fixed
};

// Takes a sleeping worker off the idle list to wake it (the lock is held), or
// null when one is already on its way or none sleeps.
Parking* claim_sleeper(Pool& pool) {
  if (pool.waking > 0 || pool.idle.empty()) return nullptr;
  Parking* sleeper = pool.idle.back();
  pool.idle.pop_back();
  ++pool.waking;
  return sleeper;
}

// The next task for this worker, or null once the pool stops and is drained.
std::shared_ptr<TaskState> next_task(Pool& pool, Parking& self) {
  bool woken = false;
  std::unique_lock lock(pool.mutex);
  for (;;) {
    if (woken) {
      --pool.waking;
      woken = false;
    }
    if (!pool.tasks.empty()) {
      std::shared_ptr<TaskState> task = std::move(pool.tasks.front());
      pool.tasks.pop_front();
      Parking* helper = pool.tasks.empty() ? nullptr : claim_sleeper(pool);
      lock.unlock();
      if (helper) helper->wake();
      return task;
    }
    if (pool.stopping) return nullptr;
    // Posters see the idle entry and the cleared word together, under the lock.
    self.awake.store(0, std::memory_order_relaxed);
    pool.idle.push_back(&self);
    lock.unlock();
    self.sleep();
    lock.lock();
    woken = true;
  }
}

void worker_loop(const std::shared_ptr<Pool>& pool, Parking* self) {
  while (auto task = next_task(*pool, *self)) {
    task->body();
    task->body = nullptr;  // release what the task holds before reporting the end
    task->done.store(1, std::memory_order_release);
    task->done.notify_all();
  }
}

}  // namespace

void TaskHandle::join() const {
  if (!token_) return;
  auto* state = static_cast<TaskState*>(token_.get());
  while (state->done.load(std::memory_order_acquire) == 0) state->done.wait(0);
}

struct Runtime::Impl {
  std::shared_ptr<Pool> pool;
  std::vector<std::thread> workers;
  std::vector<std::thread::id> worker_ids;  // fixed after construction
};

Runtime::Runtime(unsigned workers) : impl_(std::make_unique<Impl>()) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  impl_->pool = std::make_shared<Pool>(workers);
  impl_->workers.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    impl_->workers.emplace_back(worker_loop, impl_->pool, &impl_->pool->parkings[i]);
    impl_->worker_ids.push_back(impl_->workers.back().get_id());
  }
}

Runtime::~Runtime() {
  std::vector<Parking*> sleepers;
  {
    std::lock_guard lock(impl_->pool->mutex);
    impl_->pool->stopping = true;
    sleepers.swap(impl_->pool->idle);
    impl_->pool->waking += static_cast<unsigned>(sleepers.size());
  }
  for (Parking* sleeper : sleepers) sleeper->wake();
  for (auto& worker : impl_->workers) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();  // destroyed from its own task: it ends after that task
    } else {
      worker.join();
    }
  }
}

TaskHandle Runtime::spawn(std::function<void()> task) {
  auto state = std::make_shared<TaskState>(std::move(task));
  Pool& pool = *impl_->pool;
  Parking* sleeper = nullptr;
  {
    std::lock_guard lock(pool.mutex);
    pool.tasks.push_back(state);
    sleeper = claim_sleeper(pool);
  }
  if (sleeper) sleeper->wake();
  return TaskHandle(std::static_pointer_cast<void>(std::move(state)));
}

bool Runtime::on_worker_thread() const {
  return std::ranges::find(impl_->worker_ids, std::this_thread::get_id()) !=
         impl_->worker_ids.end();
}

}  // namespace kestrel
