#pragma once
// One budget of bytes in flight for a batch: the bodies that the jobs' downloads grow and the
// pictures that wait for or undergo their write. A job that needs more than there is room for
// waits until others give bytes back. Bytes come back when a body breaks off or is refused, when
// a road ends (what it did not keep) and when a picture has been written; a job waiting for room
// holds what it has. So when every job holding bytes waits for more, none would ever give any
// back: the last of them to start waiting gives way instead (its transfer is refused and fails),
// and the others go on with the room it leaves.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tuxia::batch {

inline constexpr std::size_t kDefaultMemoryBudget = std::size_t{512} << 20;

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Bytes held by all claims now.
  [[nodiscard]] std::size_t Used() const;

 private:
  friend class MemoryClaim;

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t used_ = 0;
  int holders_ = 0;         // claims that hold bytes
  int waitingHolders_ = 0;  // of them, those waiting for more
};

// The bytes that one material's road and picture hold of a budget; all given back when it goes.
// Used by one thread at a time.
class MemoryClaim {
 public:
  explicit MemoryClaim(MemoryBudget& budget) : budget_(&budget) {}
  ~MemoryClaim() { Release(held_); }
  MemoryClaim(MemoryClaim&& other) noexcept;
  MemoryClaim& operator=(MemoryClaim&& other) noexcept;
  MemoryClaim(const MemoryClaim&) = delete;
  MemoryClaim& operator=(const MemoryClaim&) = delete;

  // Takes `bytes` more, waiting for room as long as another claim may still give some back.
  // False, holding no more, when they cannot fit even in the whole budget, or when this claim
  // gives way because every claim that holds bytes waits.
  [[nodiscard]] bool Grow(std::size_t bytes);
  // Gives back `bytes` of what it holds (at most all of it).
  void Release(std::size_t bytes);
  // Holds no more than `bytes`: what a road kept once the rest of its memory has gone.
  void Keep(std::size_t bytes);
  [[nodiscard]] std::size_t Held() const { return held_; }

 private:
  MemoryBudget* budget_;
  std::size_t held_ = 0;
};

}  // namespace tuxia::batch
