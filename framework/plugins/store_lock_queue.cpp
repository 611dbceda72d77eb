/*
 * Serves one process's users of each store file's lock in ticket order. acquire queues a ticket in
 * the file's Line and waits under mutex_ until it is first, then takes the StoreFileLock with
 * mutex_ released. Hold's destructor gives the file lock back and calls leave, which drops the
 * ticket and wakes every waiter. progress_at, refreshed on each seen progress, is where the
 * waiters' stall deadline counts from.
 */
#include "framework/plugins/store_lock_queue.h"

#include <algorithm>

namespace kestrel::plugins {

StoreLockQueue::Hold::Hold(Hold&& other) noexcept
    : queue_(other.queue_),
      path_(std::move(other.path_)),
      ticket_(other.ticket_),
      lock_(std::move(other.lock_)) {
  // A moved-from Hold has no queue, so its destructor neither releases a lock nor leaves the line.
  other.queue_ = nullptr;
}

StoreLockQueue::Hold::~Hold() {
  if (queue_ == nullptr) return;
  // The file lock goes first, so that the next in line finds it free.
  { StoreFileLock released = std::move(lock_); }
  queue_->leave(path_, ticket_, /*progress=*/true);
}

std::string StoreLockQueue::stalled_text(const std::string& store_path) const {
  return "the store file " + store_path + " stayed locked by another user for " +
         std::to_string(stall_limit_.count()) + " ms; nothing was changed";
}

void StoreLockQueue::leave(const std::string& store_path, uint64_t ticket, bool progress) {
  std::lock_guard guard(mutex_);
  auto line = lines_.find(store_path);
  if (line == lines_.end()) return;
  std::erase(line->second.order, ticket);
  // A release counts as progress, so those still waiting get a fresh stall_limit_ from now rather
  // than from the previous holder's start.
  if (progress) line->second.progress_at = std::chrono::steady_clock::now();
  if (line->second.order.empty()) lines_.erase(line);
  turn_changed_.notify_all();
}

std::size_t StoreLockQueue::in_line(std::string_view store_path) const {
  std::lock_guard guard(mutex_);
  const auto line = lines_.find(store_path);
  return line == lines_.end() ? 0 : line->second.order.size();
}

Result<StoreLockQueue::Hold> StoreLockQueue::acquire(const std::string& store_path) {
  std::unique_lock lock(mutex_);
  auto [at, added] = lines_.try_emplace(store_path);
  // The reference stays valid after mutex_ is unlocked: map nodes do not move, and the Line is not
  // erased while this ticket is in its order.
  Line& line = at->second;
  const uint64_t ticket = next_ticket_++;
  if (line.order.empty()) line.progress_at = std::chrono::steady_clock::now();
  line.order.push_back(ticket);
  while (line.order.front() != ticket) {
    // Set when an earlier first in line stalled; a waiter that wakes up still behind someone, with
    // a ticket up to that bound, fails too instead of waiting out a second stall.
    if (ticket <= line.failed_through) {
      lock.unlock();
      leave(store_path, ticket, /*progress=*/false);
      return fail(stalled_text(store_path));
    }
    if (line.first_waits_for_file) {
      turn_changed_.wait(lock);
      continue;
    }
    // The first in line holds the lock: a save in this process, which ends.
    const auto deadline = line.progress_at + stall_limit_;
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      leave(store_path, ticket, /*progress=*/false);
      return fail(stalled_text(store_path));
    }
    turn_changed_.wait_until(lock, deadline);
  }

  // While this flag is set, the others wait without a deadline. mutex_ must be free here because
  // the progress callback below takes it.
  line.first_waits_for_file = true;
  lock.unlock();
  bool stalled = false;
  auto file_lock = StoreFileLock::acquire(
      store_path, stall_limit_,
      [&] {
        std::lock_guard guard(mutex_);
        line.progress_at = std::chrono::steady_clock::now();
      },
      &stalled);
  lock.lock();
  line.first_waits_for_file = false;
  if (!file_lock) {
    // Those in line waited through the same stall.
    if (stalled) line.failed_through = std::max(line.failed_through, line.order.back());
    lock.unlock();
    leave(store_path, ticket, /*progress=*/false);
    return fail(std::move(file_lock).error());
  }
  line.progress_at = std::chrono::steady_clock::now();
  // Wakes those behind, who now wait with a deadline counted from this moment.
  turn_changed_.notify_all();
  return Hold(this, store_path, ticket, std::move(file_lock).value());
}

}  // namespace kestrel::plugins
