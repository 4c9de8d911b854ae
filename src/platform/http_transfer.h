#pragma once
// The transfer state machine behind an HttpRequest: one transfer on a multi handle of its own.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "platform/http_pool.h"

namespace tuxia::platform {

struct HeaderLine {
  std::string name;
  std::string line;
};

// One transfer on a multi handle of its own, driven only from the calling thread. The callbacks
// record what curl delivers; Pump runs curl until a condition holds, the transfer ends, or the
// idle timeout of the current phase passes.
struct HttpRequest::Transfer {
  explicit Transfer(HttpSlot slot)
      : easy(slot.easy), multi(slot.multi), pending(std::move(slot.pending)) {}

  CURL* easy;
  CURLM* multi;
  curl_slist* headerList = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  std::string url;         // as the request was opened
  std::string currentUrl;  // after the redirects followed here
  std::string method;
  std::vector<HeaderLine> headers;
  std::vector<std::uint8_t> body;
  bool follow = true;
  int redirects = 0;             // followed here, for a HEAD with a body
  bool redirectPending = false;  // a redirect to follow here has come
  bool credentialsDropped = false;
  int connectMs = 60000;
  int sendMs = 30000;
  int receiveMs = 30000;

  bool added = false;
  bool started = false;    // Send was called
  bool connected = false;  // curl is about to send a request on a live connection
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::chrono::steady_clock::time_point lastActivity;
  curl_off_t downloaded = 0;
  curl_off_t uploaded = 0;

  std::string headerText;  // of the response being received
  bool headersFinal = false;
  bool anyResponse = false;
  std::string pending;  // body bytes not yet read
  std::size_t pendingStart = 0;

  // Gives the handles back to the pool of the thread.
  ~Transfer();

  void Touch() { lastActivity = std::chrono::steady_clock::now(); }

  bool Sent() const { return connected && uploaded >= static_cast<curl_off_t>(body.size()); }

  std::size_t Waiting() const { return pending.size() - pendingStart; }

  // How long the current phase, sending or waiting for the response, may stay idle.
  int PhaseLimitMs() const { return Sent() ? receiveMs : sendMs; }

  // A HEAD that sends a body: curl would wait for the body its replies announce, so the
  // transfer ends with the final headers and follows redirects itself.
  bool HeadWithBody() const { return method == "HEAD" && !body.empty(); }

  // Follows curl's own rule: a 3xx response with a non-empty Location is followed.
  bool IsLastResponse() const;
  bool IsInterim() const;

  std::size_t OnHeader(std::string_view data);

  // One allocation for a body of announced length, within reason: the length is the server's
  // word, the bytes are not.
  void ReserveBody();

  std::size_t OnBody(std::string_view data);

  void OnProgress(curl_off_t down, curl_off_t up);

  void Finish(CURLcode code);

  bool IdleTooLong() const;

  int PollMilliseconds() const;

  bool Pump(const std::function<bool()>& ready);

  bool ApplyMethod();
  // For a HEAD with a body, after each step of curl: ends the transfer at the final headers or
  // follows a redirect, as curl does: at most 10, method and body kept, credentials, Cookie and
  // Authorization lines only for the scheme, host and port the request was opened for.
  void EndHeadResponse();
  void FollowRedirect();
  bool DropCredentials();

  bool ApplyHeaders();
};

// Gives the transfer's handle its address, proxy and callbacks and the options every request
// shares.
[[nodiscard]] bool SetUpTransfer(HttpRequest::Transfer& t, const std::string& url,
                                 const std::string& proxy);

}  // namespace tuxia::platform
