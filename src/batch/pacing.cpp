/*
 * Spaces out a batch's requests and received bytes, and decides whether and when a failed try is
 * repeated. Pacer gives out start times and byte deadlines from shared clocks under locks.
 * RoadWatch, installed as the transfer watch for one road, calls the Pacer as each request starts
 * and as bytes arrive. It also asks the MemoryClaim for room as a body grows and records each
 * request's outcome. AfterTry and FirstFailure read those records to choose a retry pause or a
 * failure message.
 */
#include "batch/pacing.h"

#include <algorithm>
#include <random>

namespace tuxia::batch {

Clock::duration TimeAt(double units, double perSecond) {
  // Compared in seconds, before the conversion to the clock's ticks could overflow.
  const double seconds = units / perSecond;
  const std::chrono::duration<double> longest = kLongestSpacing;
  // The negated test also catches infinity and NaN, as when perSecond is 0. For example, TimeAt(1,
  // 4) is 0.25 s.
  if (!(seconds < longest.count())) return kLongestSpacing;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

Pacer::Pacer(double rate, double bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {
  if (rate > 0) spacing_ = TimeAt(1, rate);
}

void Pacer::Wait() {
  if (spacing_ == Clock::duration::zero()) return;
  Clock::time_point start;
  {
    std::lock_guard lock(mutex_);
    // Each caller reserves the next free slot under the lock and sleeps outside it. With 250 ms
    // spacing, three threads arriving together start at t, t+250 ms and t+500 ms.
    start = std::max(Clock::now(), next_);
    next_ = start + spacing_;
  }
  platform::PauseUntil(start);
}

void Pacer::TakeBytes(std::size_t bytes) {
  if (bytesPerSecond_ <= 0) return;
  // For example, 100000 bytes at 50000 bytes per second take 2 s, booked after whatever earlier
  // bytes already booked.
  const Clock::duration takes = TimeAt(static_cast<double>(bytes), bytesPerSecond_);
  Clock::time_point due;
  {
    std::lock_guard lock(bytesMutex_);
    // Time when no thread received is gone: the bytes do not catch up on it.
    due = std::max(Clock::now(), bytesPaid_) + takes;
    bytesPaid_ = due;
  }
  platform::PauseUntil(due);
}

// Statuses that may pass on a later try: 0 (a transport error), 429 and any 5xx.
bool IsPassing(long status) { return status == 0 || status == 429 || status >= 500; }

bool GaveWay(const std::vector<RequestRecord>& requests) {
  return std::any_of(requests.begin(), requests.end(),
                     [](const RequestRecord& r) { return r.gaveWay; });
}

namespace {

// The statuses whose Retry-After tells when to come back.
bool IsAskingToWait(long status) { return status == 429 || status == 503; }

}  // namespace

// Installs itself as the transfer watch and keeps the watch it replaced; the destructor puts that
// one back, so watches must end in reverse order.
RoadWatch::RoadWatch(Pacer& pacer, MemoryClaim* claim)
    : pacer_(pacer), claim_(claim), previous_(platform::SetTransferWatch(this)) {}

RoadWatch::~RoadWatch() { platform::SetTransferWatch(previous_); }

void RoadWatch::Starting(std::string_view address, platform::TransferKind kind) {
  pacer_.Wait();
  // Paced before it starts; Finished and the body callbacks then write to this latest record.
  requests_.push_back({std::string(address), kind, 0});
}

void RoadWatch::Finished(long status) {
  if (!requests_.empty()) requests_.back().status = status;
}

// Returns how many bytes the body may hold, or 0 to refuse. Holding 1000 with needed 5000 and
// wanted 8000, it asks for 7000; refused as too large, it asks for 4000 and returns 5000.
std::size_t RoadWatch::BodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted) {
  // An abandoned road waits for no room: its transfer is ending anyway.
  if (platform::TransferAbandoned()) return 0;
  if (claim_ == nullptr || claim_->Grow(wanted - held)) return wanted;
  // Room to spare may be more than the budget holds; what the body needs may still fit.
  if (claim_->Refused() == Refusal::kTooLarge && needed < wanted && claim_->Grow(needed - held)) {
    return needed;
  }
  // The refusal is noted on the current request, so the retry logic can tell memory from network
  // failures.
  if (!requests_.empty()) {
    RequestRecord& request = requests_.back();
    request.gaveWay = claim_->Refused() == Refusal::kGaveWay;
    if (claim_->Refused() == Refusal::kTooLarge) {
      request.tooLarge = needed;
      request.budget = claim_->Limit();
    }
  }
  return 0;
}

void RoadWatch::BodyReleased(std::size_t bytes) {
  if (claim_ != nullptr) claim_->Release(bytes);
}

void RoadWatch::BodyArrived(std::size_t bytes) { pacer_.TakeBytes(bytes); }

void RoadWatch::AskedToWait(long seconds) {
  if (!requests_.empty()) requests_.back().askedWait = std::chrono::seconds(seconds);
}

Clock::duration BackOffCeiling(const RetryPolicy& policy, int attempt) {
  Clock::duration ceiling = policy.firstPause;
  // Doubles firstPause once per attempt and stops at maxWait. With 1 s and a 30 s maximum, attempt
  // 3 gives 8 s and attempt 5 gives 30 s.
  for (int i = 0; i < attempt && ceiling < policy.maxWait; ++i) ceiling *= 2;
  return std::min(ceiling, policy.maxWait);
}

Clock::duration Jittered(Clock::duration ceiling) {
  // One generator per thread, so draws need no lock; the pause is uniform from 0 to the ceiling.
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<Clock::rep> draw(0, std::max<Clock::rep>(ceiling.count(), 0));
  return Clock::duration(draw(random));
}

NextTry AfterTry(const RetryPolicy& policy, std::vector<RequestRecord>& requests, int attempt) {
  const bool passing = std::any_of(requests.begin(), requests.end(),
                                   [](const RequestRecord& r) { return IsPassing(r.status); });
  const bool tooLarge = std::any_of(requests.begin(), requests.end(),
                                    [](const RequestRecord& r) { return r.tooLarge > 0; });
  // A default NextTry means no further try.
  if (!passing || tooLarge || attempt >= policy.retries) return {};
  // The longest wait that an answer asked for, if any did.
  RequestRecord* asking = nullptr;
  for (RequestRecord& request : requests) {
    if (IsAskingToWait(request.status) && request.askedWait.count() > 0 &&
        (asking == nullptr || request.askedWait > asking->askedWait)) {
      asking = &request;
    }
  }
  // Without a Retry-After the jittered back-off applies. A wait the site asked for is used as
  // given.
  if (asking == nullptr) {
    return {true, Jittered(BackOffCeiling(policy, attempt)), FirstFailure(requests)};
  }
  if (asking->askedWait > policy.maxWait) {
    // Marked so that FirstFailure reports the refused wait above any other failure.
    asking->waitRefused = true;
    return {};
  }
  return {true, asking->askedWait, "the site asked"};
}

std::string FirstFailure(const std::vector<RequestRecord>& requests) {
  for (const RequestRecord& request : requests) {
    if (request.waitRefused) {
      return "HTTP " + std::to_string(request.status) + ": the site asked to wait " +
             std::to_string(request.askedWait.count()) + " s, longer than allowed";
    }
  }
  // Otherwise the earliest request with a memory or network failure gives the message; empty text
  // means none failed.
  for (const RequestRecord& request : requests) {
    if (request.tooLarge > 0) {
      return "a body of " + std::to_string(request.tooLarge) +
             " bytes or more, larger than the memory budget of " + std::to_string(request.budget) +
             " bytes";
    }
    if (request.gaveWay) return "over the memory budget";
    if (request.status == 0) return "transport error";
    if (request.status >= 400) return "HTTP " + std::to_string(request.status);
  }
  return {};
}

}  // namespace tuxia::batch
