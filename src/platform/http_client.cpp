/*
 * Implements HttpConnection and HttpRequest on libcurl. Open borrows an easy and a multi handle
 * from the thread's pool as a Transfer and sets its URL and proxy. The setters shape the transfer
 * until Send marks it started, after which each of them refuses. Send, ReceiveResponse,
 * QueryDataAvailable and ReadData each call Pump with the condition they wait for, and the
 * transfer watch is told when a request goes out, is answered or fails.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/http_pool.h"
#include "platform/http_syntax.h"
#include "platform/http_transfer.h"
#include "platform/http_url.h"
#include "platform/transfer_watch.h"

namespace tuxia::platform {
namespace {

constexpr int kLongestHost = 255;

}  // namespace

bool HttpCheckPlatform() {
  // Decided once per process: curl must initialise, be built with TLS, and list both http and
  // https. A failure is kept and never retried.
  static const bool ready = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !(info->features & CURL_VERSION_SSL)) return false;
    bool http = false;
    bool https = false;
    for (const char* const* p = info->protocols; p && *p; ++p) {
      http = http || std::strcmp(*p, "http") == 0;
      https = https || std::strcmp(*p, "https") == 0;
    }
    return http && https;
  }();
  return ready;
}

void WarmHttpClient() {
  // Takes a transfer from this thread's pool and gives it straight back, so the first Take happens
  // before any request; does nothing when curl is unusable.
  if (!HttpCheckPlatform()) return;
  HttpPool& pool = ThreadHttpPool();
  pool.Give(pool.Take());
}

std::unique_ptr<HttpConnection> HttpConnection::Open(const HttpSession& session,
                                                     std::string_view host, std::uint16_t port) {
  // Needs a non-empty host of at most 255 characters and a non-zero port; the host's characters
  // are not checked here.
  if (host.empty() || host.size() > kLongestHost || port == 0) return nullptr;
  return std::unique_ptr<HttpConnection>(new HttpConnection(session, std::string(host), port));
}

HttpRequest::HttpRequest(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

HttpRequest::~HttpRequest() = default;

std::unique_ptr<HttpRequest> HttpRequest::Open(const HttpConnection& connection,
                                               std::string_view method, std::string_view path,
                                               bool secure) {
  if (!IsToken(method) || !HttpCheckPlatform()) return nullptr;
  auto transfer = std::make_unique<Transfer>(ThreadHttpPool().Take());
  if (!transfer->easy || !transfer->multi) return nullptr;
  transfer->method = std::string(method);
  const bool defaultPort = connection.port() == (secure ? 443 : 80);
  const std::string url = std::string(secure ? "https://" : "http://") + connection.host() +
                          (defaultPort ? "" : ":" + std::to_string(connection.port())) +
                          WireTarget(path);
  if (!SetUpTransfer(*transfer, url, connection.session().ProxyFor(secure))) return nullptr;
  return std::unique_ptr<HttpRequest>(new HttpRequest(std::move(transfer)));
}

bool HttpRequest::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  Transfer& t = *transfer_;
  // Allowed only before Send, with every timeout at least 1 ms. Resolving and connecting share
  // curl's single connect timeout, their sum clamped to INT_MAX, so 2000 and 3000 give 5000 ms;
  // the send and receive times are only stored.
  if (t.started || resolveMs < 1 || connectMs < 1 || sendMs < 1 || receiveMs < 1) return false;
  t.connectMs = static_cast<int>(std::min<long long>(static_cast<long long>(resolveMs) + connectMs,
                                                     std::numeric_limits<int>::max()));
  t.sendMs = sendMs;
  t.receiveMs = receiveMs;
  return curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectMs)) ==
         CURLE_OK;
}

bool HttpRequest::SetCredentials(HttpAuthTarget target, std::string_view user,
                                 std::string_view password) {
  Transfer& t = *transfer_;
  // A colon in the user name, or a line break or zero byte in either string, is refused; Basic is
  // the only scheme offered.
  if (t.started || user.find(':') != std::string_view::npos || HoldsLineBreakOrZero(user) ||
      HoldsLineBreakOrZero(password)) {
    return false;
  }
  const std::string u(user);
  const std::string p(password);
  const bool server = target == HttpAuthTarget::kServer;
  return curl_easy_setopt(t.easy, server ? CURLOPT_USERNAME : CURLOPT_PROXYUSERNAME, u.c_str()) ==
             CURLE_OK &&
         curl_easy_setopt(t.easy, server ? CURLOPT_PASSWORD : CURLOPT_PROXYPASSWORD, p.c_str()) ==
             CURLE_OK &&
         curl_easy_setopt(t.easy, server ? CURLOPT_HTTPAUTH : CURLOPT_PROXYAUTH,
                          static_cast<unsigned long>(CURLAUTH_BASIC)) == CURLE_OK;
}

bool HttpRequest::DisableCookies() {
  // Nothing to switch off: the handle never gets a cookie engine or a cookie file.
  return !transfer_->started;
}

bool HttpRequest::DisableRedirects() {
  Transfer& t = *transfer_;
  if (t.started) return false;
  t.follow = false;
  return curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
}

bool HttpRequest::AddHeaders(std::string_view text) {
  Transfer& t = *transfer_;
  if (t.started) return false;
  // Works on a copy, so a bad line anywhere leaves the headers as they were.
  std::vector<HeaderLine> merged = t.headers;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    // Lines end at CRLF, and empty lines are skipped; a last line without CRLF moves start past
    // the end and ends the loop.
    start = end + 2;
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)) ||
        HoldsLineBreakOrZero(line)) {
      return false;
    }
    HeaderLine header{std::string(line.substr(0, colon)), std::string(line)};
    auto same = std::find_if(merged.begin(), merged.end(), [&](const HeaderLine& h) {
      return EqualsIgnoringCase(h.name, header.name);
    });
    // A name already present, in any letter case, is replaced in place: "A: 1\r\na: 2" leaves the
    // single line "a: 2".
    if (same != merged.end()) {
      *same = std::move(header);
    } else {
      merged.push_back(std::move(header));
    }
  }
  t.headers = std::move(merged);
  return true;
}

bool HttpRequest::Send(std::span<const std::uint8_t> body) {
  Transfer& t = *transfer_;
  if (t.started) return false;
  // Set before anything can fail, so even a failed Send locks every setter and refuses a second
  // Send.
  t.started = true;
  t.body.assign(body.begin(), body.end());
  if (!t.ApplyMethod() || !t.ApplyHeaders()) return false;
  if (curl_multi_add_handle(t.multi, t.easy) != CURLM_OK) return false;
  t.added = true;
  char* address = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &address);
  // Curl connects only when the transfer is pumped: nothing has gone out yet.
  if (!NoteTransferGoingOut(address != nullptr ? address : "", TransferKind::kPage)) return false;
  t.Touch();
  // Pumps until the request is sent or any response has come back.
  const bool sent = t.Pump([&] { return t.Sent() || t.anyResponse; });
  if (!sent) NoteTransferFinished(0);
  return sent;
}

bool HttpRequest::ReceiveResponse() {
  Transfer& t = *transfer_;
  const bool received = t.started && t.Pump([&] { return t.headersFinal; });
  NoteTransferAnswered(t.easy, received);
  return received;
}

bool HttpRequest::QueryDataAvailable(std::size_t* available) {
  Transfer& t = *transfer_;
  if (!t.headersFinal) return false;
  t.Pump([&] { return t.Waiting() > 0; });
  // A transfer that ended with an error and has nothing buffered reports 1 byte. A caller that
  // then reads reaches ReadData, which fails, so the error does not look like the end of the body.
  const bool broke = t.finished && t.result != CURLE_OK && t.Waiting() == 0;
  *available = broke ? 1 : t.Waiting();
  return true;
}

bool HttpRequest::ReadData(std::string& out, std::size_t size, std::size_t* read) {
  Transfer& t = *transfer_;
  if (!t.headersFinal) return false;
  t.Pump([&] { return t.Waiting() > 0; });
  // With nothing left, a curl error is a failure; with no error the call gives true with 0 bytes
  // read.
  if (t.Waiting() == 0 && t.result != CURLE_OK) {
    NoteTransferFinished(0);
    return false;
  }
  const std::size_t n = std::min(size, t.Waiting());
  // Appends at most size bytes after what out holds. When out is empty and the caller takes all of
  // an unread buffer, the two buffers are swapped instead.
  if (out.empty() && t.pendingStart == 0 && n == t.pending.size()) {
    out.swap(t.pending);  // the whole buffer changes hands instead of being copied
  } else {
    out.append(t.pending, t.pendingStart, n);
    t.pendingStart += n;
  }
  *read = n;
  return true;
}

bool HttpRequest::QueryRawHeaders(std::string* text) const {
  if (!transfer_->headersFinal) return false;
  *text = transfer_->headerText;
  return true;
}

}  // namespace tuxia::platform
