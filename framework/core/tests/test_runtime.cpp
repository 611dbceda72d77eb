// The worker pool: every task runs once, sleeping workers are woken when work
// waits (also while other workers are busy or blocked), and the pool drains
// its queue when it goes away.
#include "framework/core/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace kestrel {
namespace {

// Long enough that only a lost wake-up (a hang) can exceed it.
constexpr auto kHangGuard = std::chrono::seconds(60);

TEST(Runtime, RunsEveryTaskOnceFromManyPosters) {
  constexpr int kPosters = 4;
  constexpr int kTasksEach = 5000;
  std::vector<std::atomic<int>> runs(kPosters * kTasksEach);
  {
    Runtime runtime(3);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kTasksEach; ++i) {
          runtime.spawn([&runs, slot = p * kTasksEach + i] { runs[slot].fetch_add(1); });
        }
      });
    }
    for (auto& poster : posters) poster.join();
  }  // drains the queue
  for (const auto& count : runs) ASSERT_EQ(count.load(), 1);
}

TEST(Runtime, JoinWaitsForTheTaskAndItsRelease) {
  Runtime runtime(2);
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  std::atomic<bool> ran = false;
  TaskHandle handle = runtime.spawn([held = std::move(held), &ran] { ran = true; });
  handle.join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(watch.expired());  // what the task held is let go before the end is reported
  handle.join();                 // again: returns at once
  TaskHandle().join();           // an empty handle
}

// Tasks that only finish when all of them run at the same time: each needs a
// worker of its own, woken while the others are blocked.
TEST(Runtime, WakesAWorkerForEachTaskThatWaits) {
  for (unsigned workers : {2u, 4u, 8u}) {
    SCOPED_TRACE(workers);
    Runtime runtime(workers);
    for (int round = 0; round < 20; ++round) {
      std::barrier meeting(static_cast<std::ptrdiff_t>(workers));
      std::vector<TaskHandle> handles;
      std::promise<void> all_met;
      std::atomic<unsigned> met = 0;
      for (unsigned i = 0; i < workers; ++i) {
        handles.push_back(runtime.spawn([&] {
          meeting.arrive_and_wait();
          if (met.fetch_add(1) + 1 == workers) all_met.set_value();
        }));
      }
      ASSERT_EQ(all_met.get_future().wait_for(kHangGuard), std::future_status::ready);
      for (const auto& handle : handles) handle.join();
    }
  }
}

TEST(Runtime, TasksSpawnedFromTasksRun) {
  std::promise<int> depth;
  std::function<void(int)> step;
  auto runtime = std::make_unique<Runtime>(2);
  step = [&](int level) {
    if (level == 100) {
      depth.set_value(level);
      return;
    }
    runtime->spawn([&step, level] { step(level + 1); });
  };
  runtime->spawn([&] { step(0); });
  auto future = depth.get_future();
  ASSERT_EQ(future.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(future.get(), 100);
  runtime.reset();  // the last task ends before what it uses goes away
}

TEST(Runtime, TellsItsWorkerThreads) {
  Runtime runtime(2);
  EXPECT_FALSE(runtime.on_worker_thread());
  std::atomic<bool> inside = false;
  runtime.spawn([&] { inside = runtime.on_worker_thread(); }).join();
  EXPECT_TRUE(inside);
}

TEST(Runtime, CanBeDestroyedFromItsOwnTask) {
  auto runtime = std::make_unique<Runtime>(2);
  auto destroyed = std::make_shared<std::promise<void>>();
  auto future = destroyed->get_future();
  runtime->spawn([&runtime, destroyed] {
    runtime.reset();
    destroyed->set_value();
  });
  ASSERT_EQ(future.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(runtime, nullptr);
}

}  // namespace
}  // namespace kestrel
