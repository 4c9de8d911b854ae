#pragma once
// Abandoning the requests of threads that work in the background (a batch download's workers):
// once the switch that a thread watches is thrown, its transfer in flight ends within a poll of
// either HTTP client, a transfer that has not yet gone out fails without sending anything, and
// a pause that the thread takes between requests ends at once. A thread that watches no switch
// (the window's) is never abandoned.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tuxia::platform {

class AbandonSwitch {
 public:
  // Once thrown it stays thrown.
  void Throw();
  [[nodiscard]] bool Thrown() const { return thrown_.load(std::memory_order_acquire); }
  // Waits until `until` or until the switch is thrown; false when it was thrown.
  bool WaitUntil(std::chrono::steady_clock::time_point until) const;

 private:
  std::atomic<bool> thrown_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

// Makes the calling thread's transfers and pauses watch `abandon` (null: none) and returns the
// switch it watched before.
const AbandonSwitch* WatchAbandonSwitch(const AbandonSwitch* abandon);
// Whether the switch that the calling thread watches has been thrown.
[[nodiscard]] bool TransferAbandoned();
// Sleeps the calling thread until `until`, or until its switch is thrown; false when it was.
bool PauseUntil(std::chrono::steady_clock::time_point until);

}  // namespace tuxia::platform
