#include "batch/memory_budget.h"

#include <algorithm>
#include <utility>

namespace tuxia::batch {

std::size_t MemoryBudget::Used() const {
  std::lock_guard lock(mutex_);
  return used_;
}

MemoryClaim::MemoryClaim(MemoryClaim&& other) noexcept
    : budget_(other.budget_), held_(std::exchange(other.held_, 0)) {}

MemoryClaim& MemoryClaim::operator=(MemoryClaim&& other) noexcept {
  if (this != &other) {
    Release(held_);
    budget_ = other.budget_;
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

bool MemoryClaim::Grow(std::size_t bytes) {
  if (bytes == 0) return true;
  MemoryBudget& budget = *budget_;
  std::unique_lock lock(budget.mutex_);
  if (bytes > budget.limit_ - held_) return false;
  const bool holder = held_ > 0;
  bool waiting = false;
  while (budget.used_ + bytes > budget.limit_) {
    // Only a holder that waits can be the one to give way: its bytes are what the others need.
    if (holder && budget.waitingHolders_ + (waiting ? 0 : 1) == budget.holders_) {
      if (waiting) --budget.waitingHolders_;
      return false;
    }
    if (!waiting) {
      waiting = true;
      if (holder) ++budget.waitingHolders_;
      // The others judge again whether anyone can still give bytes back.
      budget.changed_.notify_all();
    }
    budget.changed_.wait(lock);
  }
  if (waiting && holder) --budget.waitingHolders_;
  if (!holder) ++budget.holders_;
  held_ += bytes;
  budget.used_ += bytes;
  return true;
}

void MemoryClaim::Release(std::size_t bytes) {
  bytes = std::min(bytes, held_);
  if (bytes == 0) return;
  MemoryBudget& budget = *budget_;
  {
    std::lock_guard lock(budget.mutex_);
    held_ -= bytes;
    budget.used_ -= bytes;
    if (held_ == 0) --budget.holders_;
  }
  budget.changed_.notify_all();
}

void MemoryClaim::Keep(std::size_t bytes) { Release(held_ - std::min(bytes, held_)); }

}  // namespace tuxia::batch
