#include "batch/pacing.h"

namespace tuxia::batch {

Pacer::Pacer(double rate) {
  if (rate > 0) {
    spacing_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
  }
}

void Pacer::Wait() {
  if (spacing_ == Clock::duration::zero()) return;
  Clock::time_point start;
  {
    std::lock_guard lock(mutex_);
    start = std::max(Clock::now(), next_);
    next_ = start + spacing_;
  }
  platform::PauseUntil(start);
}

bool IsPassing(long status) { return status == 0 || status == 429 || status >= 500; }

RoadWatch::RoadWatch(Pacer& pacer, MemoryClaim* claim)
    : pacer_(pacer), claim_(claim), previous_(platform::SetTransferWatch(this)) {}

RoadWatch::~RoadWatch() { platform::SetTransferWatch(previous_); }

void RoadWatch::Starting(std::string_view address, platform::TransferKind kind) {
  pacer_.Wait();
  requests_.push_back({std::string(address), kind, 0});
}

void RoadWatch::Finished(long status) {
  if (!requests_.empty()) requests_.back().status = status;
}

bool RoadWatch::BodyGrowing(std::size_t bytes) {
  // An abandoned road waits for no room: its transfer is ending anyway.
  if (platform::TransferAbandoned()) return false;
  if (claim_ == nullptr || claim_->Grow(bytes)) return true;
  if (!requests_.empty()) requests_.back().overBudget = true;
  return false;
}

void RoadWatch::BodyReleased(std::size_t bytes) {
  if (claim_ != nullptr) claim_->Release(bytes);
}

std::string FirstFailure(const std::vector<RequestRecord>& requests) {
  for (const RequestRecord& request : requests) {
    if (request.overBudget) return "over the memory budget";
    if (request.status == 0) return "transport error";
    if (request.status >= 400) return "HTTP " + std::to_string(request.status);
  }
  return {};
}

}  // namespace tuxia::batch
