/*
 * Drives one request's curl easy handle through its own multi handle on the calling thread.
 * SetUpTransfer points every callback at the Transfer; Pump then alternates curl_multi_perform and
 * short polls until a caller's condition holds or the transfer finishes, while the callbacks fill
 * headerText and pending and mark activity for the idle limits. Header text restarts at each
 * status line, so only the last response's survives. curl follows redirects itself except for a
 * HEAD with a body, which FollowRedirect handles by hand. On destruction the handles and body
 * buffer go back to the thread's pool.
 */
#include "platform/http_transfer.h"

#include <algorithm>
#include <cstdlib>

#include "platform/http_syntax.h"
#include "platform/http_url.h"
#include "platform/transfer_abandon.h"
#include "platform/transfer_progress.h"
#include "platform/transfer_watch.h"

namespace tuxia::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Used both as curl's MAXREDIRS and as the bound of the redirects followed by hand.
constexpr long kMaxRedirects = 10;
// 16 MiB: a large declared Content-Length reserves no more than this up front.
constexpr curl_off_t kReserveCap = curl_off_t{16} << 20;
// Short waits, so that the progress callback, and a window drawn from it, comes back often.
constexpr int kMaxPollMs = kTransferProgressIntervalMs;

// A function-local static shared by all threads and read at each SetUpTransfer, so a change
// reaches only transfers set up afterwards.
std::string& CaFile() {
  static std::string path;
  return path;
}

// curl aborts the transfer when the returned count differs from the bytes given, which is how
// OnHeader's 0 refuses an oversized header.
size_t HeaderCallback(char* data, size_t size, size_t count, void* transfer) {
  return static_cast<HttpRequest::Transfer*>(transfer)->OnHeader({data, size * count});
}

size_t WriteCallback(char* data, size_t size, size_t count, void* transfer) {
  return static_cast<HttpRequest::Transfer*>(transfer)->OnBody({data, size * count});
}

// Always 0 so curl goes on; abandonment is handled in Pump instead.
int ProgressCallback(void* transfer, curl_off_t downTotal, curl_off_t down, curl_off_t,
                     curl_off_t up) {
  static_cast<HttpRequest::Transfer*>(transfer)->OnProgress(down, up);
  ReportTransferProgress({.received = down, .total = downTotal});
  return 0;
}

int StatusCode(const std::string& headerText) {
  return headerText.size() > 12 ? std::atoi(headerText.c_str() + 9) : 0;
}

// The value of the first Location line that is not blank, without the blanks around it; as
// curl, which ignores a blank one.
std::string_view LocationOf(std::string_view headerText) {
  std::size_t start = 0;
  while (start < headerText.size()) {
    // Each line OnHeader stores ends in CR LF.
    const std::size_t end = headerText.find("\r\n", start);
    std::string_view line = headerText.substr(start, end - start);
    start = end + 2;
    if (!StartsWithIgnoringCase(line, "Location:")) continue;
    // 9 is the length of "Location:".
    line.remove_prefix(9);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      // "Location:  /a \t" gives "/a".
      return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
    }
  }
  return {};
}

// curl calls this once a connection is up and before the request goes out; from then the idle
// limits apply, with the clock started here.
int PrereqCallback(void* transfer, char*, char*, int, int) {
  auto* t = static_cast<HttpRequest::Transfer*>(transfer);
  t->connected = true;
  t->Touch();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

// The handle leaves the multi before the pool resets it; the header list is freed only after the
// reset has dropped the handle's pointer to it.
HttpRequest::Transfer::~Transfer() {
  if (added) curl_multi_remove_handle(multi, easy);
  ThreadHttpPool().Give(HttpSlot{easy, multi, std::move(pending)});
  if (headerList) curl_slist_free_all(headerList);
}

bool HttpRequest::Transfer::IsInterim() const {
  const int code = StatusCode(headerText);
  return code >= 100 && code < 200;
}

// A 3xx with a non-blank Location is not the last when redirects are followed, since it will be
// followed: 302 with a Location gives false, 302 without one gives true.
bool HttpRequest::Transfer::IsLastResponse() const {
  const int code = StatusCode(headerText);
  if (IsInterim()) return false;
  return !follow || code < 300 || code >= 400 || LocationOf(headerText).empty();
}

std::size_t HttpRequest::Transfer::OnHeader(std::string_view data) {
  Touch();
  // After the last response's headers, further header lines are trailers: activity, but not
  // stored.
  if (headersFinal) return data.size();  // trailers of a chunked body
  std::string_view line = data;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A status line begins a new response, dropping the text of interim and redirect responses.
  if (line.starts_with("HTTP/")) headerText.clear();
  // The 2 is the CR LF added; returning 0 makes curl fail the transfer.
  if (headerText.size() + line.size() + 2 > kMaxHeaderBytes) return 0;
  headerText.append(line);
  headerText.append("\r\n");
  anyResponse = true;
  // The empty line ends one response's header block.
  if (line.empty()) {
    headersFinal = IsLastResponse();
    // Only a HEAD with a body is redirected by hand, and only for a block that is neither last nor
    // interim.
    redirectPending = HeadWithBody() && !headersFinal && !IsInterim();
  }
  // Runs once, on the empty line, since later calls return early; a HEAD reply has no body to
  // reserve for.
  if (headersFinal && method != "HEAD") ReserveBody();
  return data.size();
}

void HttpRequest::Transfer::ReserveBody() {
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return;
  if (length > 0) {
    // curl reports -1 for an unknown length; 0 or unknown reserves nothing.
    pending.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, kReserveCap)));
  }
}

std::size_t HttpRequest::Transfer::OnBody(std::string_view data) {
  if (method == "HEAD") {
    Touch();
    return data.size();  // a reply to HEAD has no body, whatever comes
  }
  // Before the activity is marked: a pause of the watch is no silence of the server.
  NoteBodyArrived(data.size());
  Touch();
  // pendingStart is the first unread byte; once all are read the buffer empties before appending,
  // so it does not grow across reads and keeps its capacity.
  if (pendingStart == pending.size()) {
    pending.clear();
    pendingStart = 0;
  }
  pending.append(data);
  anyResponse = true;
  return data.size();
}

void HttpRequest::Transfer::OnProgress(curl_off_t down, curl_off_t up) {
  // Calls with unchanged counts are no activity, so a stalled transfer still reaches its idle
  // limit.
  if (down != downloaded || up != uploaded) Touch();
  downloaded = down;
  uploaded = up;
}

void HttpRequest::Transfer::Finish(CURLcode code) {
  if (added) curl_multi_remove_handle(multi, easy);
  added = false;
  finished = true;
  result = code;
}

bool HttpRequest::Transfer::IdleTooLong() const {
  if (!connected) return false;  // curl's connect timeout bounds the set-up
  // Idleness is measured from the last Touch.
  return Clock::now() - lastActivity > std::chrono::milliseconds(PhaseLimitMs());
}

int HttpRequest::Transfer::PollMilliseconds() const {
  if (!connected) return kMaxPollMs;
  const auto idle =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity);
  // Wakes just past the idle limit (the 1 ms makes IdleTooLong see it exceeded), clamped to
  // 1..kMaxPollMs: limit 5000 ms, idle 4990 ms gives 11 ms unless kMaxPollMs is lower.
  return static_cast<int>(std::clamp<long long>(PhaseLimitMs() - idle.count() + 1, 1, kMaxPollMs));
}

// True when `ready` holds, false when the transfer finished first; each Finish loops back so
// `ready` is checked once more and data that came before the end still counts.
bool HttpRequest::Transfer::Pump(const std::function<bool()>& ready) {
  while (!ready()) {
    if (finished) return false;
    if (TransferAbandoned()) {
      Finish(CURLE_ABORTED_BY_CALLBACK);
      continue;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      Finish(CURLE_RECV_ERROR);
      continue;
    }
    // curl is not told such a request is a HEAD, so it is ended or redirected here after each
    // perform.
    if (HeadWithBody()) EndHeadResponse();
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) Finish(message->data.result);
    }
    if (finished || ready()) continue;
    if (IdleTooLong()) {
      Finish(CURLE_OPERATION_TIMEDOUT);
      continue;
    }
    // The poll's result is ignored; the loop checks everything again.
    curl_multi_poll(multi, nullptr, 0, PollMilliseconds(), nullptr);
  }
  return true;
}

// HEAD and GET without a body use curl's own modes; any other case sends the body with its exact
// size, so empty bodies and zero bytes go out as given. CURLOPT_POSTFIELDS does not copy, so it
// points into the member body.
bool HttpRequest::Transfer::ApplyMethod() {
  const auto size = static_cast<curl_off_t>(body.size());
  const char* data = reinterpret_cast<const char*>(body.data());
  if (method == "HEAD" && body.empty()) {
    return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
  }
  if (method == "GET" && body.empty()) {
    return curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  bool ok = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data) == CURLE_OK;
  if (method != "POST") {
    // Another method with a body: curl treats it as a POST, so keep method and body when a
    // redirect is followed instead of turning it into a GET under the custom method name.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL)) ==
             CURLE_OK;
  }
  // curl sends no body under CURLOPT_NOBODY, so a HEAD with one goes out like any other method
  // and ends and follows redirects here (HeadWithBody).
  if (HeadWithBody()) ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  return ok;
}

// An interim response does nothing here; the transfer waits for the next block.
void HttpRequest::Transfer::EndHeadResponse() {
  if (finished) return;
  if (headersFinal) {
    Finish(CURLE_OK);
  } else if (redirectPending) {
    FollowRedirect();
  }
}

void HttpRequest::Transfer::FollowRedirect() {
  redirectPending = false;
  // The count rises before the check, so the 11th redirect fails and at most 10 are followed, as
  // with curl's MAXREDIRS.
  if (++redirects > kMaxRedirects) {
    Finish(CURLE_TOO_MANY_REDIRECTS);
    return;
  }
  // Resolved against the current address, not the first, so relative locations along a chain work.
  const std::string next = ResolveReference(currentUrl, LocationOf(headerText));
  if (next.empty()) {
    Finish(CURLE_URL_MALFORMAT);
    return;
  }
  currentUrl = next;
  // The handle is removed and added again so that curl starts over with the new address.
  curl_multi_remove_handle(multi, easy);
  added = false;
  // Credentials go when the target leaves the first address's origin; once dropped they stay
  // dropped for later hops.
  if ((!SameOrigin(url, next) && !DropCredentials()) ||
      curl_easy_setopt(easy, CURLOPT_URL, next.c_str()) != CURLE_OK ||
      curl_multi_add_handle(multi, easy) != CURLM_OK) {
    Finish(CURLE_FAILED_INIT);
    return;
  }
  added = true;
  // A new connection phase: the connect timeout bounds it again and progress counts compare
  // afresh.
  connected = false;
  uploaded = 0;
  downloaded = 0;
  Touch();
}

bool HttpRequest::Transfer::DropCredentials() {
  if (credentialsDropped) return true;
  credentialsDropped = true;
  std::erase_if(headers, [](const HeaderLine& h) {
    return EqualsIgnoringCase(h.name, "Authorization") || EqualsIgnoringCase(h.name, "Cookie");
  });
  // ApplyHeaders appends to headerList, so it must be null first or the old lines would stay.
  curl_slist_free_all(headerList);
  headerList = nullptr;
  return curl_easy_setopt(easy, CURLOPT_USERNAME, nullptr) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PASSWORD, nullptr) == CURLE_OK && ApplyHeaders();
}

bool HttpRequest::Transfer::ApplyHeaders() {
  std::vector<std::string> lines;
  for (const HeaderLine& header : headers) lines.push_back(header.line);
  // Without these curl would add lines of its own to the caller's header text.
  for (const char* own : {"Accept", "Expect", "Content-Type", "Proxy-Connection"}) {
    const bool given = std::any_of(headers.begin(), headers.end(), [&](const HeaderLine& h) {
      return EqualsIgnoringCase(h.name, own);
    });
    // A "Name:" line with no value stops curl from sending its own header of that name.
    if (!given) lines.push_back(std::string(own) + ":");
  }
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(headerList, line.c_str());
    if (!grown) return false;
    headerList = grown;
  }
  return curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList) == CURLE_OK;
}

// The Transfer is the data of every callback, so it must stay at its address while the handle is
// in use. An empty proxy text means no proxy at all in curl, environment included;
// SUPPRESS_CONNECT_HEADERS keeps a proxy's CONNECT reply out of headerText; PATH_AS_IS sends the
// target's dot segments unchanged.
bool SetUpTransfer(HttpRequest::Transfer& t, const std::string& url, const std::string& proxy) {
  CURL* e = t.easy;
  t.url = url;
  t.currentUrl = url;
  auto ok = [](CURLcode code) { return code == CURLE_OK; };
  bool good =
      ok(curl_easy_setopt(e, CURLOPT_URL, url.c_str())) &&
      ok(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error)) &&
      ok(curl_easy_setopt(e, CURLOPT_SHARE, ThreadHttpPool().share())) &&
      ok(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, KeepsConnections() ? 0L : 1L)) &&
      ok(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L)) &&
      ok(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectMs))) &&
      ok(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))) &&
      ok(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https")) &&
      ok(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) &&
      ok(curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L)) &&
      ok(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L)) &&
      ok(curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects)) &&
      ok(curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L)) &&
      ok(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) &&
      ok(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L)) &&
      ok(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L)) &&
      ok(curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str())) &&
      ok(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderCallback)) &&
      ok(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t)) &&
      ok(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback)) &&
      ok(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t)) &&
      ok(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgressCallback)) &&
      ok(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t)) &&
      ok(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L)) &&
      ok(curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, PrereqCallback)) &&
      ok(curl_easy_setopt(e, CURLOPT_PREREQDATA, &t));
  // With no CA file set, curl uses its default store.
  if (good && !CaFile().empty()) good = ok(curl_easy_setopt(e, CURLOPT_CAINFO, CaFile().c_str()));
  return good;
}

// Affects only transfers set up after the call.
void SetHttpCaFileForTests(std::string path) { CaFile() = std::move(path); }

}  // namespace tuxia::platform
