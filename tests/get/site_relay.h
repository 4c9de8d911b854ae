#pragma once
// The demo site as a child process, and a relay on 127.0.0.1 in front of it that records every
// request's bytes as the client sent them, counts the clients' connections open at once (each
// stays open until its client closes it), can delay every
// answer, and can answer chosen targets itself (an error status a number of times, a page of its
// own, or a body that never ends). The demo site builds its addresses from the Host header, so
// every link on its pages leads back through the relay.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tuxia::test {

// tuxia-demo-site on a free port, with `options` before the port (like "--materials", "500");
// stopped by its pid when the object goes.
class DemoSiteProcess {
 public:
  explicit DemoSiteProcess(const std::vector<std::string>& options = {});
  ~DemoSiteProcess();
  DemoSiteProcess(const DemoSiteProcess&) = delete;
  DemoSiteProcess& operator=(const DemoSiteProcess&) = delete;
  // "127.0.0.1:<port>", empty when it did not start.
  [[nodiscard]] const std::string& Host() const { return host_; }

 private:
  pid_t pid_ = -1;
  std::string host_;
};

struct RelayedRequest {
  std::string bytes;   // request line and headers, as sent
  std::string target;  // path and query
  std::chrono::steady_clock::time_point arrived;
};

class SiteRelay {
 public:
  SiteRelay(std::string upstreamHost, std::chrono::milliseconds delay = {});
  ~SiteRelay();
  SiteRelay(const SiteRelay&) = delete;
  SiteRelay& operator=(const SiteRelay&) = delete;

  // "127.0.0.1:<port>" and "http://127.0.0.1:<port>".
  [[nodiscard]] std::string Host() const;
  [[nodiscard]] std::string Root() const { return "http://" + Host(); }

  // The next `times` requests for `target` are answered with `status`, the header lines
  // `headers` (each ended by CR LF) and an empty body.
  void FailTimes(const std::string& target, int times, int status, std::string headers = {});
  // Every request for `target` is answered with `status` and `body`.
  void Answer(const std::string& target, int status, std::string body);
  // Every request for a target that starts with `prefix` is answered with 200 and a body that goes
  // on for as long as the client reads it.
  void AnswerEndlessly(const std::string& prefix);

  // From now on an element listing's page jump past page `last` is answered as the jump to
  // `last` is (a site that repeats its last page for ever), or, given a `status`, with that
  // status and an empty body.
  void AnswerPagesPast(int last, int status = 200);

  // From now on the demo site's answer for a target is kept and given again without asking it
  // (for the benchmark, so that the site's own work does not compete with the client's).
  void RememberAnswers() { remember_ = true; }

  [[nodiscard]] std::vector<RelayedRequest> Requests() const;
  [[nodiscard]] std::vector<std::string> Targets() const;
  void ClearRequests();
  [[nodiscard]] int MostConnectionsAtOnce() const { return most_; }
  // The clients' connections accepted so far.
  [[nodiscard]] int Connections() const { return accepted_; }
  // The bytes of the answers' bodies sent so far.
  [[nodiscard]] std::size_t BodyBytesSent() const { return bodyBytes_; }

  // Every answer for a target that starts with `prefix` gets its body padded with zero bytes to
  // `size` bytes (a picture still decodes with bytes after its end), which its Content-Length
  // announces, or, when `announced` is false, which end only with the connection.
  void PadBodies(const std::string& prefix, std::size_t size, bool announced);

 private:
  struct Canned {
    int status = 200;
    std::string body;
    int times = -1;  // answers left; -1 for ever
    std::string headers;
  };

  void Accept();
  void Serve(int client);
  // The answer's bytes for one request, from the demo site; empty when a canned answer is due.
  // `keepAlive`: the client may send more on its connection.
  std::string AnswerFor(const std::string& request, const std::string& target, bool keepAlive);
  std::string FetchUpstream(const std::string& request);
  [[nodiscard]] bool IsEndless(const std::string& target) const;
  // The answer that AnswerPagesPast calls for; empty for any other target.
  std::string PastLastPage(const std::string& request, const std::string& target, bool keepAlive);

  std::string upstreamHost_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> servers_;
  std::vector<int> clients_;
  std::map<std::string, Canned> canned_;
  std::vector<std::string> endless_;
  int lastPage_ = 0;  // 0: every page is the site's own
  int pastLastStatus_ = 200;
  std::atomic<bool> remember_{false};
  std::map<std::string, std::string> remembered_;
  std::vector<RelayedRequest> requests_;
  std::atomic<int> most_{0};
  std::atomic<int> accepted_{0};
  std::atomic<std::size_t> bodyBytes_{0};
  std::atomic<bool> stopping_{false};

  struct Padding {
    std::string prefix;
    std::size_t size = 0;
    bool announced = true;
  };
  void Pad(const std::string& target, std::string& answer) const;
  std::vector<Padding> paddings_;
};

}  // namespace tuxia::test
