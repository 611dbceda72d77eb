// LoopQueue: tasks from any thread run on the loop's thread in the order each
// poster posted them, all of them, and none once the queue is closed.
#include "framework/gtk/loop_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kestrel::gtk {
namespace {

class LoopQueueTest : public ::testing::Test {
 protected:
  LoopQueueTest() : context_(g_main_context_new()), queue_(std::make_unique<LoopQueue>(context_)) {}
  ~LoopQueueTest() override {
    queue_.reset();
    g_main_context_unref(context_);
  }

  // Runs the loop until `done` holds; only a posted task wakes it, so a lost
  // wake-up shows as a hang.
  template <typename Done>
  void run_until(Done done) {
    while (!done()) g_main_context_iteration(context_, TRUE);
  }

  GMainContext* context_;
  std::unique_ptr<LoopQueue> queue_;
};

TEST_F(LoopQueueTest, RunsEveryTaskOnTheLoopInEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kTasksEach = 3000;
  std::vector<std::pair<int, int>> ran;  // touched on the loop (this) thread only
  const auto loop_thread = std::this_thread::get_id();
  bool off_loop = false;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kTasksEach; ++i) {
        ASSERT_TRUE(queue_->post([&, p, i] {
          off_loop |= std::this_thread::get_id() != loop_thread;
          ran.emplace_back(p, i);
        }));
      }
    });
  }
  run_until([&] { return ran.size() == kPosters * kTasksEach; });
  for (auto& poster : posters) poster.join();

  ASSERT_EQ(ran.size(), size_t{kPosters * kTasksEach});
  EXPECT_FALSE(off_loop);
  std::vector<int> next(kPosters, 0);
  for (const auto& [poster, index] : ran) ASSERT_EQ(index, next[poster]++);
}

TEST_F(LoopQueueTest, TasksPostedFromTheLoopRunToo) {
  int runs = 0;
  std::function<void()> again = [&] {
    if (++runs < 100) queue_->post(again);
  };
  queue_->post(again);
  run_until([&] { return runs == 100; });
  EXPECT_EQ(runs, 100);
}

TEST_F(LoopQueueTest, ClosingDropsWhatIsLeftAndRefusesMore) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  bool first = false, second = false, later = false;
  // The first task closes the queue: the one behind it in the batch is dropped.
  queue_->post([&] {
    first = true;
    queue_->close();
  });
  queue_->post([&, held = std::move(held)] { second = true; });
  run_until([&] { return first; });
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(watch.expired());  // a dropped task lets go of what it holds
  EXPECT_FALSE(queue_->post([&] { later = true; }));
  for (int i = 0; i < 10; ++i) g_main_context_iteration(context_, FALSE);
  EXPECT_FALSE(later);
}

TEST_F(LoopQueueTest, DestroyingTheQueueReleasesItsTasks) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  queue_->post([held = std::move(held)] {});
  queue_.reset();
  EXPECT_TRUE(watch.expired());
  for (int i = 0; i < 10; ++i) g_main_context_iteration(context_, FALSE);
}

}  // namespace
}  // namespace kestrel::gtk
