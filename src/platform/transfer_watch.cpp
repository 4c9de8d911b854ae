#include "platform/transfer_watch.h"

namespace tuxia::platform {
namespace {
thread_local TransferWatch* threadWatch = nullptr;
thread_local bool keepConnections = true;
}  // namespace

TransferWatch* SetTransferWatch(TransferWatch* watch) {
  TransferWatch* const previous = threadWatch;
  threadWatch = watch;
  return previous;
}

void NoteTransferStarting(std::string_view address, TransferKind kind) {
  if (threadWatch != nullptr) threadWatch->Starting(address, kind);
}

void NoteTransferFinished(long status) {
  if (threadWatch != nullptr) threadWatch->Finished(status);
}

void NoteTransferAskedToWait(long seconds) {
  if (threadWatch != nullptr) threadWatch->AskedToWait(seconds);
}

void NoteBodyArrived(std::size_t bytes) {
  if (threadWatch != nullptr) threadWatch->BodyArrived(bytes);
}

bool NoteBodyGrowing(std::size_t bytes) {
  return threadWatch == nullptr || threadWatch->BodyGrowing(bytes);
}

void NoteBodyReleased(std::size_t bytes) {
  if (threadWatch != nullptr) threadWatch->BodyReleased(bytes);
}

void StatusWatch::Starting(std::string_view address, TransferKind kind) {
  status_ = 0;
  if (covered_ != nullptr) covered_->Starting(address, kind);
}

void StatusWatch::Finished(long status) {
  status_ = status;
  if (covered_ != nullptr) covered_->Finished(status);
}

void StatusWatch::AskedToWait(long seconds) {
  if (covered_ != nullptr) covered_->AskedToWait(seconds);
}

void StatusWatch::BodyArrived(std::size_t bytes) {
  if (covered_ != nullptr) covered_->BodyArrived(bytes);
}

bool StatusWatch::BodyGrowing(std::size_t bytes) {
  return covered_ == nullptr || covered_->BodyGrowing(bytes);
}

void StatusWatch::BodyReleased(std::size_t bytes) {
  if (covered_ != nullptr) covered_->BodyReleased(bytes);
}

void SetKeepConnections(bool keep) { keepConnections = keep; }

bool KeepsConnections() { return keepConnections; }

}  // namespace tuxia::platform
