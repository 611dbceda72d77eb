#include "framework/gtk/loop_queue.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kestrel::gtk {

// One source, attached for the queue's whole life, is made ready when the
// first task of a batch comes in; every task posted until the loop gets to it
// rides on that one wake-up.
struct LoopQueue::Shared {
  std::mutex mutex;
  std::vector<std::function<void()>> tasks;  // posted, not taken yet
  bool scheduled = false;                    // the source is ready or draining
  std::atomic<bool> closed = false;
  GSource* source = nullptr;
  std::vector<std::function<void()>> batch;  // loop thread only: the tasks being run
};

namespace {

// How long one dispatch may run tasks before it lets the loop's other sources
// in (a busy poster must not starve them).
constexpr gint64 kDrainBudgetUs = 2000;

GSourceFuncs queue_source_funcs = {
    nullptr,  // prepare: the ready time says when
    nullptr,  // check
    [](GSource*, GSourceFunc callback, gpointer data) -> gboolean { return callback(data); },
    nullptr,  // finalize
    nullptr,
    nullptr,
};

}  // namespace

LoopQueue::LoopQueue(GMainContext* context) : shared_(std::make_shared<Shared>()) {
  shared_->source = g_source_new(&queue_source_funcs, sizeof(GSource));
  g_source_set_priority(shared_->source, G_PRIORITY_DEFAULT);
  g_source_set_callback(shared_->source, dispatch, new std::shared_ptr<Shared>(shared_),
                        [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
  g_source_attach(shared_->source, context);
}

LoopQueue::~LoopQueue() {
  close();
  // Releases the source's hold on the shared part as well.
  g_source_destroy(shared_->source);
  g_source_unref(shared_->source);
}

bool LoopQueue::post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closed.load(std::memory_order_relaxed)) return false;
    shared_->tasks.push_back(std::move(task));
    wake = !shared_->scheduled;
    shared_->scheduled = true;
  }
  if (wake) g_source_set_ready_time(shared_->source, 0);
  return true;
}

void LoopQueue::close() {
  std::vector<std::function<void()>> dropped;
  std::lock_guard lock(shared_->mutex);
  shared_->closed.store(true, std::memory_order_relaxed);
  dropped.swap(shared_->tasks);
}

gboolean LoopQueue::dispatch(gpointer data) {
  Shared& shared = **static_cast<std::shared_ptr<Shared>*>(data);
  g_source_set_ready_time(shared.source, -1);
  const gint64 deadline = g_get_monotonic_time() + kDrainBudgetUs;
  for (;;) {
    {
      std::lock_guard lock(shared.mutex);
      if (shared.tasks.empty() || shared.closed.load(std::memory_order_relaxed)) {
        shared.scheduled = false;
        break;
      }
      shared.batch.swap(shared.tasks);
    }
    // A task may close the queue: the rest of its batch is dropped then.
    for (auto& task : shared.batch) {
      if (shared.closed.load(std::memory_order_relaxed)) break;
      task();
      task = nullptr;
    }
    shared.batch.clear();
    if (g_get_monotonic_time() >= deadline) {
      // More came in meanwhile: run it after the loop's other sources.
      std::lock_guard lock(shared.mutex);
      if (shared.tasks.empty() || shared.closed.load(std::memory_order_relaxed)) {
        shared.scheduled = false;
      } else {
        g_source_set_ready_time(shared.source, 0);
      }
      break;
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace kestrel::gtk
