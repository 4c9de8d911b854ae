#include "batch/memory_budget.h"

#include <algorithm>
#include <utility>

namespace tuxia::batch {

std::size_t MemoryBudget::Used() const {
  std::lock_guard lock(mutex_);
  return used_;
}

std::size_t MemoryBudget::Peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

MemoryClaim::MemoryClaim(MemoryClaim&& other) noexcept
    : budget_(other.budget_),
      held_(std::exchange(other.held_, 0)),
      refused_(other.refused_),
      wanted_(other.wanted_) {}

MemoryClaim& MemoryClaim::operator=(MemoryClaim&& other) noexcept {
  if (this != &other) {
    Release(held_);
    budget_ = other.budget_;
    held_ = std::exchange(other.held_, 0);
    refused_ = other.refused_;
    wanted_ = other.wanted_;
  }
  return *this;
}

bool MemoryBudget::AwaitTurn(std::unique_lock<std::mutex>& lock, std::size_t bytes,
                             std::size_t held) {
  const bool holder = held > 0;
  const auto fits = [&] { return used_ + bytes <= limit_ && (holder || waitingHolders_.empty()); };
  if (fits()) return true;
  const std::pair<std::size_t, unsigned long> place{held, nextTicket_++};
  if (holder) {
    waitingHolders_.insert(place);
    // The others judge again whether every holder waits.
    changed_.notify_all();
  }
  bool turn = false;
  for (;;) {
    turn = fits();
    // Only a holder can give way: its bytes are what the others need. The one that holds least
    // loses least, and the one that holds most never gives way, so it always comes to an end.
    const bool givesWay =
        holder && waitingHolders_.size() == holders_ && *waitingHolders_.begin() == place;
    if (turn || givesWay) break;
    changed_.wait(lock);
  }
  if (holder) {
    waitingHolders_.erase(place);
    changed_.notify_all();
  }
  return turn;
}

bool MemoryClaim::Grow(std::size_t bytes) {
  refused_ = Refusal::kNone;
  if (bytes == 0) return true;
  MemoryBudget& budget = *budget_;
  std::unique_lock lock(budget.mutex_);
  if (bytes > budget.limit_ - held_) {
    refused_ = Refusal::kTooLarge;
    return false;
  }
  const bool holder = held_ > 0;
  if (!budget.AwaitTurn(lock, bytes, held_)) {
    refused_ = Refusal::kGaveWay;
    wanted_ = held_ + bytes;
    return false;
  }
  if (!holder) ++budget.holders_;
  held_ += bytes;
  budget.used_ += bytes;
  budget.peak_ = std::max(budget.peak_, budget.used_);
  return true;
}

void MemoryClaim::AwaitRoom() {
  Release(held_);
  MemoryBudget& budget = *budget_;
  std::unique_lock lock(budget.mutex_);
  // Holding nothing, it never gives way; what it wanted fits in the budget, as it was no refusal
  // of kTooLarge, so its turn comes once the holders are done.
  static_cast<void>(budget.AwaitTurn(lock, wanted_, 0));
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
