#pragma once
// How tuxia-get treats the site: at most R requests a second across all threads, and a road
// that met a transport error, a 429 or a 5xx tried again after a pause: the one that a 429 or
// 503 asked for with Retry-After, else one that grows exponentially, with full jitter. A pause
// holds only the thread that met it. A road may also hold the bodies it downloads to a memory
// budget.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "batch/memory_budget.h"
#include "platform/transfer_abandon.h"
#include "platform/transfer_watch.h"

namespace tuxia::batch {

using Clock = std::chrono::steady_clock;

// The longest time that pacing puts between two requests or lets a piece of a body take: a rate
// so small that its spacing would be longer (or would not fit the clock) paces as one a day.
inline constexpr std::chrono::hours kLongestSpacing{24};

// The time that `units` take at `perSecond` a second (above 0), at most kLongestSpacing.
[[nodiscard]] Clock::duration TimeAt(double units, double perSecond);

// Hands out start times at least 1/R apart, and time for the body bytes that arrive at B a
// second, both across all threads; with no rate every request starts at once and every byte is
// taken as it comes.
class Pacer {
 public:
  explicit Pacer(double rate, double bytesPerSecond = 0);
  // Blocks the calling thread until its request may go, or until its abandon switch is thrown.
  void Wait();
  // Blocks the calling thread, which has just received `bytes`, until the time they take at B a
  // second after the bytes before them, so that the bytes of all threads together keep to B; or
  // until its abandon switch is thrown.
  void TakeBytes(std::size_t bytes);

 private:
  Clock::duration spacing_{};
  std::mutex mutex_;
  Clock::time_point next_{};
  double bytesPerSecond_ = 0;
  std::mutex bytesMutex_;
  Clock::time_point bytesPaid_{};  // when the bytes taken so far are due
};

struct RequestRecord {
  std::string address;
  platform::TransferKind kind;
  long status = 0;                    // 0: the transfer failed
  std::chrono::seconds askedWait{0};  // what the answer's Retry-After asked for
  bool waitRefused = false;           // the road ended rather than wait that long
  bool gaveWay = false;               // its body gave way to the others' in the memory budget
  std::size_t tooLarge = 0;           // the size of a body that the whole budget cannot hold
  std::size_t budget = 0;             // and the budget's
};

// Whether the status calls for another try: a transport failure, 429 or 5xx.
[[nodiscard]] bool IsPassing(long status);
// Whether a body of the requests gave way in the memory budget.
[[nodiscard]] bool GaveWay(const std::vector<RequestRecord>& requests);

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
  std::size_t BodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted) override;
  void BodyReleased(std::size_t bytes) override;
  void AskedToWait(long seconds) override;
  void BodyArrived(std::size_t bytes) override;

  [[nodiscard]] const std::vector<RequestRecord>& Requests() const { return requests_; }

 private:
  Pacer& pacer_;
  MemoryClaim* claim_;
  platform::TransferWatch* previous_;
  std::vector<RequestRecord> requests_;
};

// Hears of the pauses between the tries of a road, on the thread that pauses.
class PauseWatch {
 public:
  virtual ~PauseWatch() = default;
  // The thread pauses for `pause`; `why` is "the site asked" for a Retry-After, else the
  // failure that called for another try ("HTTP 503").
  virtual void Pausing(Clock::duration pause, std::string_view why) = 0;
  virtual void Resumed() = 0;
};

struct RetryPolicy {
  int retries = 2;
  Clock::duration firstPause = std::chrono::milliseconds(500);  // doubled after every try
  // The longest pause: a longer Retry-After fails the road at once; back-off stops growing.
  Clock::duration maxWait = std::chrono::seconds(300);
  PauseWatch* pauses = nullptr;
};

// The longest back-off after try `attempt` (from 0): firstPause doubled `attempt` times, at most
// maxWait.
[[nodiscard]] Clock::duration BackOffCeiling(const RetryPolicy& policy, int attempt);
// A pause drawn evenly from zero to `ceiling` ("full jitter"), so that roads that failed together
// do not come back together.
[[nodiscard]] Clock::duration Jittered(Clock::duration ceiling);

struct NextTry {
  bool again = false;
  Clock::duration pause{};
  std::string why;  // as PauseWatch hears it
};

// What follows try `attempt` (from 0) that made `requests`: another try after a pause, or none.
// Of the waits that 429 and 503 answers asked for, the longest is kept; one over the policy's
// maxWait marks its request refused and ends the road. So does a body larger than the memory
// budget: another try would only fetch it again.
[[nodiscard]] NextTry AfterTry(const RetryPolicy& policy, std::vector<RequestRecord>& requests,
                               int attempt);

// Runs `road` (a handler's road through the site) until no request of it hit a passing failure
// or no further try is due; the requests of the last try. Their bodies are held to `claim`; a try
// whose body gave way in the memory budget is no failure: it comes again, uncounted, once the
// others have made room.
template <typename Road>
std::vector<RequestRecord> RunRoad(const RetryPolicy& policy, Pacer& pacer, Road&& road,
                                   MemoryClaim* claim = nullptr) {
  for (int attempt = 0;;) {
    RoadWatch watch(pacer, claim);
    road();
    std::vector<RequestRecord> requests = watch.Requests();
    if (claim != nullptr && GaveWay(requests) && !platform::TransferAbandoned()) {
      claim->AwaitRoom();
      continue;
    }
    const NextTry next = AfterTry(policy, requests, attempt++);
    if (!next.again) return requests;
    if (policy.pauses != nullptr) policy.pauses->Pausing(next.pause, next.why);
    // An abandoned thread's pause ends at once, and so does its road.
    const bool paused = platform::PauseUntil(Clock::now() + next.pause);
    if (policy.pauses != nullptr) policy.pauses->Resumed();
    if (!paused) return requests;
  }
}

// "HTTP 404", "transport error" or "over the memory budget" for the first request that failed,
// or what ended the road: a wait ("HTTP 429: the site asked to wait 600 s, longer than allowed")
// or a body too large ("a body of 3000000 bytes or more, larger than the memory budget of 1048576
// bytes"); empty when none failed.
[[nodiscard]] std::string FirstFailure(const std::vector<RequestRecord>& requests);

}  // namespace tuxia::batch
