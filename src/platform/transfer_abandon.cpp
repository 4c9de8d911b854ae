#include "platform/transfer_abandon.h"

#include <thread>

namespace tuxia::platform {
namespace {
thread_local const AbandonSwitch* threadSwitch = nullptr;
}  // namespace

void AbandonSwitch::Throw() {
  {
    // Under the lock, so that a waiter between its check and its wait cannot miss the change.
    std::lock_guard lock(mutex_);
    thrown_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
}

bool AbandonSwitch::WaitUntil(std::chrono::steady_clock::time_point until) const {
  std::unique_lock lock(mutex_);
  return !changed_.wait_until(lock, until, [this] { return Thrown(); });
}

const AbandonSwitch* WatchAbandonSwitch(const AbandonSwitch* abandon) {
  const AbandonSwitch* const previous = threadSwitch;
  threadSwitch = abandon;
  return previous;
}

bool TransferAbandoned() { return threadSwitch != nullptr && threadSwitch->Thrown(); }

bool PauseUntil(std::chrono::steady_clock::time_point until) {
  if (threadSwitch == nullptr) {
    std::this_thread::sleep_until(until);
    return true;
  }
  return threadSwitch->WaitUntil(until);
}

}  // namespace tuxia::platform
