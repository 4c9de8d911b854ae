#pragma once
// The gate of a batch's writes: each file (and its line in an archive) is written inside it,
// shared, and whoever holds it alone knows that none is half done. Whoever waits to hold it alone
// goes before those who come after: a steady stream of writes cannot keep an interrupt's summary
// waiting, as it could behind std::shared_mutex, which glibc opens to new sharers while a party
// waits to be alone.
#include <condition_variable>
#include <mutex>

namespace tuxia::batch {

// Lockable and SharedLockable, for std::unique_lock and std::shared_lock.
class WriteGate {
 public:
  void lock();
  void unlock();
  void lock_shared();
  // False when it is held alone or someone waits to hold it alone.
  [[nodiscard]] bool try_lock_shared();
  void unlock_shared();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int sharers_ = 0;
  int waitingAlone_ = 0;
  bool alone_ = false;
};

}  // namespace tuxia::batch
