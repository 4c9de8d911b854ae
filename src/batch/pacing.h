#pragma once
// How tuxia-get treats the site: at most R requests a second across all threads, and a road
// that met a transport error, a 429 or a 5xx tried again after a growing pause. A road may also
// hold the bodies it downloads to a memory budget.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "batch/memory_budget.h"
#include "platform/transfer_abandon.h"
#include "platform/transfer_watch.h"

namespace tuxia::batch {

using Clock = std::chrono::steady_clock;

// Hands out start times at least 1/R apart; with no rate every request starts at once.
class Pacer {
 public:
  explicit Pacer(double rate);
  // Blocks the calling thread until its request may go, or until its abandon switch is thrown.
  void Wait();

 private:
  Clock::duration spacing_{};
  std::mutex mutex_;
  Clock::time_point next_{};
};

struct RequestRecord {
  std::string address;
  platform::TransferKind kind;
  long status = 0;          // 0: the transfer failed
  bool overBudget = false;  // failed for want of room for its body
};

// Whether the status calls for another try: a transport failure, 429 or 5xx.
[[nodiscard]] bool IsPassing(long status);

// Installed on the calling thread for one try of a road: paces its requests and records them, and
// holds their bodies to `claim` when there is one.
class RoadWatch : public platform::TransferWatch {
 public:
  explicit RoadWatch(Pacer& pacer, MemoryClaim* claim = nullptr);
  ~RoadWatch() override;
  RoadWatch(const RoadWatch&) = delete;
  RoadWatch& operator=(const RoadWatch&) = delete;

  void Starting(std::string_view address, platform::TransferKind kind) override;
  void Finished(long status) override;
  bool BodyGrowing(std::size_t bytes) override;
  void BodyReleased(std::size_t bytes) override;

  [[nodiscard]] const std::vector<RequestRecord>& Requests() const { return requests_; }

 private:
  Pacer& pacer_;
  MemoryClaim* claim_;
  platform::TransferWatch* previous_;
  std::vector<RequestRecord> requests_;
};

struct RetryPolicy {
  int retries = 2;
  Clock::duration firstPause = std::chrono::milliseconds(500);  // doubled after every try
};

// Runs `road` (a handler's road through the site) until no request of it hit a passing failure
// or the retries are spent; the requests of the last try. Their bodies are held to `claim`.
template <typename Road>
std::vector<RequestRecord> RunRoad(const RetryPolicy& policy, Pacer& pacer, Road&& road,
                                   MemoryClaim* claim = nullptr) {
  Clock::duration pause = policy.firstPause;
  for (int attempt = 0;; ++attempt) {
    RoadWatch watch(pacer, claim);
    road();
    bool passing = false;
    for (const RequestRecord& request : watch.Requests()) passing |= IsPassing(request.status);
    if (!passing || attempt >= policy.retries) return watch.Requests();
    // An abandoned thread's pause ends at once, and so does its road.
    if (!platform::PauseUntil(Clock::now() + pause)) return watch.Requests();
    pause *= 2;
  }
}

// "HTTP 404", "transport error" or "over the memory budget" for the first request that failed;
// empty when none did.
[[nodiscard]] std::string FirstFailure(const std::vector<RequestRecord>& requests);

}  // namespace tuxia::batch
