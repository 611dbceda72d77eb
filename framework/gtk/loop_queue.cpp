#include "framework/gtk/loop_queue.h"

namespace kestrel::gtk {

LoopQueue::LoopQueue(GMainContext* context) : shared_(std::make_shared<Shared>()) {
  shared_->context = g_main_context_ref(context);
}

LoopQueue::~LoopQueue() {
  close();
  g_main_context_unref(shared_->context);
}

bool LoopQueue::post(std::function<void()> task) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->closed) return false;
  shared_->tasks.push_back(std::move(task));
  if (!shared_->scheduled) {
    shared_->scheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, dispatch, new std::shared_ptr<Shared>(shared_),
                          [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
    g_source_attach(source, shared_->context);
    g_source_unref(source);
  }
  return true;
}

void LoopQueue::close() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  dropped.swap(shared_->tasks);
}

gboolean LoopQueue::dispatch(gpointer data) {
  auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
  // Runs what was queued when the batch began, then yields to the loop so
  // other sources are not starved by a busy poster.
  size_t batch = 0;
  {
    std::lock_guard lock(shared->mutex);
    batch = shared->tasks.size();
  }
  for (size_t i = 0; i < batch; ++i) {
    std::function<void()> task;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->tasks.empty()) break;
      task = std::move(shared->tasks.front());
      shared->tasks.pop_front();
    }
    task();
  }
  std::lock_guard lock(shared->mutex);
  if (!shared->tasks.empty() && !shared->closed) return G_SOURCE_CONTINUE;
  shared->scheduled = false;
  return G_SOURCE_REMOVE;
}

}  // namespace kestrel::gtk
