/*
 * Guards the sharer count, the count of those waiting to hold the gate alone, and the alone flag
 * with one mutex; each release that could let a waiter in wakes all waiters to test their own
 * condition again.
 */
#include "batch/write_gate.h"

namespace tuxia::batch {

void WriteGate::lock() {
  std::unique_lock lock(mutex_);
  // Counted before the wait, so new sharers are turned away from then on.
  ++waitingAlone_;
  changed_.wait(lock, [&] { return !alone_ && sharers_ == 0; });
  --waitingAlone_;
  alone_ = true;
}

void WriteGate::unlock() {
  {
    std::lock_guard lock(mutex_);
    alone_ = false;
  }
  changed_.notify_all();
}

void WriteGate::lock_shared() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !alone_ && waitingAlone_ == 0; });
  ++sharers_;
}

bool WriteGate::try_lock_shared() {
  std::lock_guard lock(mutex_);
  if (alone_ || waitingAlone_ > 0) return false;
  ++sharers_;
  return true;
}

void WriteGate::unlock_shared() {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    last = --sharers_ == 0;
  }
  if (last) changed_.notify_all();
}

}  // namespace tuxia::batch
