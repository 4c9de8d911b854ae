#include "platform/http_pool.h"

#include <utility>

namespace tuxia::platform {

HttpPool::HttpPool() : share_(curl_share_init()) {
  if (!share_) return;
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpPool::~HttpPool() {
  for (HttpSlot& slot : idle_) Destroy(slot);
  if (share_) curl_share_cleanup(share_);
}

HttpSlot HttpPool::Take() {
  if (idle_.empty()) return HttpSlot{curl_easy_init(), curl_multi_init(), {}};
  HttpSlot slot = std::move(idle_.back());
  idle_.pop_back();
  return slot;
}

void HttpPool::Give(HttpSlot slot) {
  if (!slot.easy || !slot.multi || idle_.size() >= kIdleSlots) {
    Destroy(slot);
    return;
  }
  curl_easy_reset(slot.easy);  // drops every option, callback and pointer of the request
  slot.pending.clear();
  // Assigning an empty string would keep the buffer; swapping hands it to a temporary.
  if (slot.pending.capacity() > kKeptBuffer) std::string().swap(slot.pending);
  idle_.push_back(std::move(slot));
}

void HttpPool::Destroy(HttpSlot& slot) {
  if (slot.easy) curl_easy_cleanup(slot.easy);
  if (slot.multi) curl_multi_cleanup(slot.multi);
}

HttpPool& ThreadHttpPool() {
  thread_local HttpPool pool;
  return pool;
}

}  // namespace tuxia::platform
