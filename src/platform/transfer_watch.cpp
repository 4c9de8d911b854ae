/*
 * Routes the HTTP clients' notes on each request to the watch installed for the calling thread,
 * and drops them when none is. The watch and the keep-connections flag are thread_local, so each
 * thread sets its own. StatusWatch installs itself over the thread's watch, keeps the last status,
 * and hands every note on to the watch it covers.
 */
#include "platform/transfer_watch.h"

#include <curl/curl.h>

#include "platform/transfer_abandon.h"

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

bool NoteTransferGoingOut(std::string_view address, TransferKind kind) {
  // Heard before the abandon check, so a pacing watch may block first; an abandoned request then
  // hears Finished(0), which keeps each Starting paired with a Finished.
  NoteTransferStarting(address, kind);
  if (!TransferAbandoned()) return true;
  NoteTransferFinished(0);
  return false;
}

void NoteTransferAnswered(void* easy, bool answered) {
  // Stays 0 when unanswered, so the watch hears a failure.
  long status = 0;
  if (answered) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // curl has read the answer's Retry-After already.
    curl_off_t wait = 0;
    // Only a positive wait is passed on, and it comes before Finished.
    if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0) {
      NoteTransferAskedToWait(static_cast<long>(wait));
    }
  }
  NoteTransferFinished(status);
}

void NoteTransferAskedToWait(long seconds) {
  if (threadWatch != nullptr) threadWatch->AskedToWait(seconds);
}

void NoteBodyArrived(std::size_t bytes) {
  if (threadWatch != nullptr) threadWatch->BodyArrived(bytes);
}

std::size_t NoteBodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted) {
  // Without a watch, the whole wanted size is let in.
  return threadWatch == nullptr ? wanted : threadWatch->BodyGrowing(held, needed, wanted);
}

void NoteBodyReleased(std::size_t bytes) {
  if (threadWatch != nullptr) threadWatch->BodyReleased(bytes);
}

void StatusWatch::Starting(std::string_view address, TransferKind kind) {
  // Cleared at each start, so Status never reports an earlier request's answer.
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

std::size_t StatusWatch::BodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted) {
  return covered_ == nullptr ? wanted : covered_->BodyGrowing(held, needed, wanted);
}

void StatusWatch::BodyReleased(std::size_t bytes) {
  if (covered_ != nullptr) covered_->BodyReleased(bytes);
}

void SetKeepConnections(bool keep) { keepConnections = keep; }

bool KeepsConnections() { return keepConnections; }

}  // namespace tuxia::platform
