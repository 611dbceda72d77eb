// Runs tasks on the thread of a GLib main context, strictly in the order they
// were posted, from any thread.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace kestrel::gtk {

class LoopQueue {
 public:
  explicit LoopQueue(GMainContext* context);
  ~LoopQueue();
  LoopQueue(const LoopQueue&) = delete;
  LoopQueue& operator=(const LoopQueue&) = delete;

  // False once the queue is closed.
  bool post(std::function<void()> task);
  // Drops the tasks not yet run; later posts fail.
  void close();

 private:
  struct Shared;
  static gboolean dispatch(gpointer data);
  std::shared_ptr<Shared> shared_;
};

}  // namespace kestrel::gtk
