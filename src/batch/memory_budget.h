#pragma once
// One budget of bytes in flight for a batch: the bodies that the jobs' downloads grow and the
// pictures that wait for or undergo their write. A job that needs more than there is room for
// waits until others give bytes back; a job that holds nothing yet waits while one that holds
// bytes waits, so that a body once begun is not starved by new ones. Bytes come back when a body
// breaks off or is refused, when a road ends (what it did not keep) and when a picture has been
// written; a job waiting for room holds what it has. So when every job holding bytes waits for
// more, none would ever give any back: the one holding least gives way instead (its transfer is
// refused and its body goes), and the others go on with the room it leaves; it waits until the
// others have made room for all it wanted, then tries again. What cannot fit even in the whole
// budget is refused at once.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <utility>

namespace tuxia::batch {

inline constexpr std::size_t kDefaultMemoryBudget = std::size_t{512} << 20;

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Bytes held by all claims now.
  [[nodiscard]] std::size_t Used() const;
  // The most bytes held at once since the budget was made.
  [[nodiscard]] std::size_t Peak() const;
  [[nodiscard]] std::size_t Limit() const { return limit_; }

 private:
  friend class MemoryClaim;

  // Waits, under `lock`, until `bytes` more fit for a claim that holds `held`. False when the
  // claim gives way instead: every claim holding bytes waits, and it holds least.
  bool AwaitTurn(std::unique_lock<std::mutex>& lock, std::size_t bytes, std::size_t held);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t used_ = 0;
  std::size_t peak_ = 0;
  std::size_t holders_ = 0;  // claims that hold bytes
  unsigned long nextTicket_ = 0;
  // Of them, those waiting for more: what each holds, and when it came.
  std::set<std::pair<std::size_t, unsigned long>> waitingHolders_;
};

// Why a claim's last Grow was refused.
enum class Refusal {
  kNone,
  kGaveWay,   // every claim holding bytes waited for more
  kTooLarge,  // more than the whole budget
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
  // gives way because every claim that holds bytes waits; Refused() tells which.
  [[nodiscard]] bool Grow(std::size_t bytes);
  [[nodiscard]] Refusal Refused() const { return refused_; }
  // After giving way: gives back all it holds and waits until the budget has room for all it
  // wanted then, which the others make as their roads and writes end.
  void AwaitRoom();
  // Gives back `bytes` of what it holds (at most all of it).
  void Release(std::size_t bytes);
  // Holds no more than `bytes`: what a road kept once the rest of its memory has gone.
  void Keep(std::size_t bytes);
  [[nodiscard]] std::size_t Held() const { return held_; }
  [[nodiscard]] std::size_t Limit() const { return budget_->Limit(); }

 private:
  MemoryBudget* budget_;
  std::size_t held_ = 0;
  Refusal refused_ = Refusal::kNone;
  std::size_t wanted_ = 0;  // what it would have held had it not given way
};

}  // namespace tuxia::batch
