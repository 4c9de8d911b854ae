#pragma once
// The per-thread pool behind the HTTP client's handles.
#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tuxia::platform {

// What one request works with: an easy handle, the multi handle that drives it and the buffer
// of body bytes not yet read. Kept for the next request when a request ends, so that the
// handles' own buffers and the body buffer are warm.
struct HttpSlot {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string pending;
};

// The per-thread pool behind the handles: connections, resolved names and TLS sessions shared
// by all requests, the thread's picture downloads (internet_client) among them, and the slots of
// requests that ended. The program makes its requests on one
// thread; a pool per thread keeps curl's sharing rules.
class HttpPool {
 public:
  HttpPool();
  ~HttpPool();
  HttpPool(const HttpPool&) = delete;
  HttpPool& operator=(const HttpPool&) = delete;

  CURLSH* share() const { return share_; }

  // A slot with clean handles; null handles when curl cannot make them.
  HttpSlot Take();
  void Give(HttpSlot slot);

 private:
  static constexpr std::size_t kIdleSlots = 4;  // nested requests are rare and shallow
  static constexpr std::size_t kKeptBuffer = std::size_t{1} << 20;

  static void Destroy(HttpSlot& slot);

  CURLSH* share_;
  std::vector<HttpSlot> idle_;
};

// The pool of the calling thread.
HttpPool& ThreadHttpPool();

}  // namespace tuxia::platform
