#include "platform/internet_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/buffer_growth.h"
#include "platform/http_pool.h"
#include "platform/http_url.h"
#include "platform/transfer_abandon.h"
#include "platform/transfer_progress.h"
#include "platform/transfer_watch.h"

namespace tuxia::platform {
namespace {

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// A hostile server must not be able to fill the memory; what fits is kept, as for a broken read.
constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;
// The window does not answer while a download runs, so a silent server may not hold it for ever.
constexpr long kConnectSeconds = 60;
constexpr long kIdleSeconds = 60;

// A download's body as it arrives.
struct Body {
  CURL* handle = nullptr;
  Bytes bytes;
  bool refused = false;  // the thread's watch gave it no more room
};

// The length the answer announces, at most kMaxBodyBytes; 0 when it announces none.
std::size_t AnnouncedLength(CURL* handle) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0) {
    return 0;
  }
  return static_cast<std::size_t>(std::min<curl_off_t>(length, kMaxBodyBytes));
}

// Room in the body's buffer for `needed` bytes; false when the thread's watch refuses it. The
// first piece takes the whole announced length at once, so that the buffer never moves.
bool MakeRoom(Body& body, std::size_t needed) {
  const std::size_t held = body.bytes.capacity();
  if (needed <= held) return true;
  std::size_t wanted = GrownCapacity(held, needed, kMaxBodyBytes);
  if (held == 0) {
    const std::size_t announced = AnnouncedLength(body.handle);
    if (announced >= needed) needed = wanted = announced;
  }
  const std::size_t granted = NoteBodyGrowing(held, needed, wanted);
  if (granted == 0) return false;
  body.bytes.reserve(granted);
  return true;
}

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* sink) {
  auto& body = *static_cast<Body*>(sink);
  const std::size_t length = size * count;
  const std::size_t taken = std::min(length, kMaxBodyBytes - body.bytes.size());
  if (!MakeRoom(body, body.bytes.size() + taken)) {
    body.refused = true;
    return 0;
  }
  body.bytes.insert(body.bytes.end(), data, data + taken);
  NoteBodyArrived(taken);
  return taken;  // short of `length` ends the transfer
}

int ReportProgress(void*, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  ReportTransferProgress({.received = received, .total = total});
  return 0;
}

// The session of a thread: the easy handle with the options every download shares.
class Session {
 public:
  Session() : handle_(curl_easy_init()), multi_(curl_multi_init()) {
    headers_ = curl_slist_append(headers_, "Accept: */*");
    headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
    if (handle_ == nullptr || multi_ == nullptr) return;
    curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0});
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, kAgent);
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 10L);
    // Addresses come from web pages: never let one reach a local file or another protocol.
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Direct connections, like the program's page requests.
    curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kIdleSeconds);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    // The thread's connections are those of its page requests too: a picture on the pages' host
    // goes out on the connection they left open, and ends it when the server closes it after
    // this HTTP/1.0 request.
    curl_easy_setopt(handle_, CURLOPT_SHARE, ThreadHttpPool().share());
  }
  ~Session() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] Bytes Get(CURLU* url, std::string_view address) {
    Body body;
    body.handle = handle_;
    if (handle_ == nullptr || multi_ == nullptr || headers_ == nullptr) return {};
    curl_easy_setopt(handle_, CURLOPT_CURLU, url);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle_, CURLOPT_FORBID_REUSE, KeepsConnections() ? 0L : 1L);
    if (!NoteTransferGoingOut(address, TransferKind::kDownload)) {
      curl_easy_setopt(handle_, CURLOPT_CURLU, nullptr);
      return {};
    }
    // A server may close a kept-alive connection just as it is reused (some promise keep-alive
    // to an HTTP/1.0 client and close anyway); curl's own retries of that run out over the
    // handle's life, so a failure on a reused connection before any answer is retried once on
    // a new one. A connection that could not be made is not tried again: the second try would
    // only wait as long again.
    CURLcode result = CURLE_OK;
    if (Perform(false, result)) Perform(true, result);
    if (body.refused) {
      NoteBodyReleased(body.bytes.capacity());
      body.bytes = Bytes();
    }
    NoteTransferAnswered(handle_, result == CURLE_OK);
    curl_easy_setopt(handle_, CURLOPT_CURLU, nullptr);
    return std::move(body.bytes);
  }

 private:
  // One transfer; true when it failed on a reused connection before any response came.
  bool Perform(bool fresh, CURLcode& result) {
    curl_easy_setopt(handle_, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
    result = Transfer();
    // Sending and receiving need a connection, and curl counts only the connections it made for
    // the transfer, never one that failed (refused, a failed name lookup, a connect timeout
    // count none): such an error with no connection made went over a kept-alive one. Whether
    // curl still held a connection before the transfer does not tell it: it may have found that
    // one closed and failed to make a new one.
    const bool onConnection =
        result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
    long connects = 0;
    long headerBytes = 0;
    curl_easy_getinfo(handle_, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(handle_, CURLINFO_HEADER_SIZE, &headerBytes);
    return onConnection && connects == 0 && headerBytes == 0;
  }

  // The transfer driven by the thread's own loop rather than curl_easy_perform, whose waits
  // last up to a second: an abandoned transfer ends within one short wait.
  CURLcode Transfer() {
    if (curl_multi_add_handle(multi_, handle_) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        result = message->data.result;
        done = true;
      }
      if (done) break;
      if (TransferAbandoned()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      curl_multi_poll(multi_, nullptr, 0, kTransferProgressIntervalMs, nullptr);
    }
    curl_multi_remove_handle(multi_, handle_);
    return result;
  }

  CURL* handle_;
  CURLM* multi_;
  curl_slist* headers_ = nullptr;
};

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// The address split into its parts, or null when it is not an http or https address.
Url ParseAddress(std::string_view address) {
  Url url(curl_url());
  const std::string text(address);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return {};
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return {};
  const std::string_view name(scheme);
  const bool web = name == "http" || name == "https";
  curl_free(scheme);
  return web ? std::move(url) : Url();
}

}  // namespace

Bytes InternetGetBytes(std::string_view address) {
  const Url url = ParseAddress(WireAddress(address));
  if (!url) return {};
  // One session per thread: a curl handle must not be used by two threads at once, and the
  // window makes all its downloads on one thread anyway.
  thread_local Session session;
  return session.Get(url.get(), address);
}

}  // namespace tuxia::platform
