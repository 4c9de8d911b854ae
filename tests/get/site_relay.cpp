/*
 * Runs the demo site as a child process and reads its address from the first line it prints, then
 * runs a relay on a free loopback port that forwards request heads to that site. One acceptor
 * thread accepts connections and starts a Serve thread for each. Serve reads each head, records
 * it, waits the set delay and picks an answer in this order: an endless body, a past-last-page
 * answer, the site's own answer, or a canned one, and then pads it. The mutex guards the tables,
 * the client list and the request log, and the counters are atomics. The destructor stops the
 * acceptor first, then shuts down every open client so that each Serve thread can be joined.
 */
#include "site_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

namespace tuxia::test {
namespace {

// Loops because send may take only part of the data. MSG_NOSIGNAL makes a write to a closed peer
// return an error instead of raising SIGPIPE, so a client that hangs up mid-answer gives false.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads one request head (the relay's clients send GETs without a body) into `head`; what came
// after it stays in `buffer`. False when the peer closed first.
bool ReadHead(int fd, std::string& buffer, std::string& head) {
  // Searches the whole buffer on each round, so a head split over several recv calls is found once
  // its blank line arrives. Bytes of a following request stay in buffer for the next call.
  for (;;) {
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      return true;
    }
    char chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    // got is 0 on an orderly close and below 0 on an error; either ends Serve's loop for this
    // connection.
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

int ConnectTo(const std::string& host) {
  const std::size_t colon = host.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1))));
  inet_pton(AF_INET, host.substr(0, colon).c_str(), &address.sin_addr);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Content-Length always matches the body, so a keep-alive client can tell where the answer ends.
// Without keep-alive the answer also says Connection: close. Each extra header line in headers
// must end with CR LF.
std::string Response(int status, const std::string& body, bool keepAlive,
                     const std::string& headers = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " Canned\r\nContent-Type: text/html\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n" +
         (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + body;
}

}  // namespace

DemoSiteProcess::DemoSiteProcess(const std::vector<std::string>& options) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  // Made before the fork: the child may only make async-signal-safe calls.
  std::vector<char*> argv{const_cast<char*>(TUXIA_DEMO_SITE)};
  for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
  argv.push_back(const_cast<char*>("0"));
  argv.push_back(nullptr);
  // The site gets "0" as its port after the options, and the pipe's write end becomes its stdout.
  // dup2 keeps that descriptor open across execv even though both pipe ends are close-on-exec, and
  // 127 is the child's exit status when execv fails.
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    execv(TUXIA_DEMO_SITE, argv.data());
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child exits. A child that never
  // prints therefore ends the loop with an empty line instead of blocking it for ever.
  close(pipeFds[1]);
  // It prints "listening on http://127.0.0.1:<port>/" once it accepts connections.
  std::string line;
  char c = 0;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipeFds[0]);
  const std::size_t start = line.find("//");
  if (start != std::string::npos) host_ = line.substr(start + 2, line.rfind('/') - start - 2);
}

DemoSiteProcess::~DemoSiteProcess() {
  // pid_ stays -1 when pipe2 fails before the fork. Waiting after SIGTERM reaps the child.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

SiteRelay::SiteRelay(std::string upstreamHost, std::chrono::milliseconds delay)
    : upstreamHost_(std::move(upstreamHost)), delay_(delay) {
  // Binds port 0 on the loopback so the kernel picks a free port, which getsockname then reads
  // back. On any failure port_ stays 0 and no acceptor thread starts.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 128) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

SiteRelay::~SiteRelay() {
  // stopping_ is set before the listener is shut down, so a connection accepted in between is
  // closed by Accept. The shutdown makes accept4 fail and Accept return, and only after that join
  // is servers_ final. Shutting down each client wakes its Serve thread from recv or send.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  close(listener_);
  std::vector<std::thread> servers;
  {
    std::lock_guard lock(mutex_);
    for (const int client : clients_) shutdown(client, SHUT_RDWR);
    servers.swap(servers_);
  }
  // Joined outside the lock because each Serve thread takes mutex_ at its end to remove its
  // client.
  for (std::thread& server : servers) server.join();
}

std::string SiteRelay::Host() const { return "127.0.0.1:" + std::to_string(port_); }

void SiteRelay::FailTimes(const std::string& target, int times, int status, std::string headers) {
  std::lock_guard lock(mutex_);
  // Serve counts times down for each canned answer it sends; once it reaches 0, AnswerFor goes
  // back to the site. Answer stores -1, which never runs out.
  canned_[target] = {status, {}, times, std::move(headers)};
}

void SiteRelay::Answer(const std::string& target, int status, std::string body) {
  std::lock_guard lock(mutex_);
  canned_[target] = {status, std::move(body), -1, {}};
}

void SiteRelay::AnswerEndlessly(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  endless_.push_back(prefix);
}

bool SiteRelay::IsEndless(const std::string& target) const {
  // Takes mutex_ itself, so a caller must not already hold it.
  std::lock_guard lock(mutex_);
  return std::any_of(endless_.begin(), endless_.end(),
                     [&](const std::string& prefix) { return target.starts_with(prefix); });
}

std::vector<RelayedRequest> SiteRelay::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> SiteRelay::Targets() const {
  std::vector<std::string> targets;
  // Requests copies the log under the lock; only the targets are kept from that copy.
  for (const RelayedRequest& request : Requests()) targets.push_back(request.target);
  return targets;
}

void SiteRelay::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void SiteRelay::Accept() {
  for (;;) {
    // Fails once the destructor shuts down the listener, which ends this thread.
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // As web servers do on kept-alive connections: the last piece of an answer goes out at once
    // rather than wait for the client's acknowledgement of the pieces before it.
    const int noDelay = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    std::lock_guard lock(mutex_);
    // Checked under the same lock the destructor takes to swap out servers_, so no Serve thread is
    // added after that swap.
    if (stopping_) {
      close(client);
      return;
    }
    // The clients' connections still open: a client closes one before it opens the next, and
    // on the loopback its end has arrived by then.
    int open = 1;
    for (const int other : clients_) {
      pollfd state{other, POLLRDHUP, 0};
      // poll with a zero timeout returns 0 when no hang-up is reported, and each such connection
      // counts as open. Example: two earlier clients, one of them closed, give open = 1 + 1 = 2.
      open += poll(&state, 1, 0) == 0;
    }
    // Reading most_ and then storing to it is not one atomic step, but only this thread writes
    // most_.
    most_ = std::max(most_.load(), open);
    ++accepted_;
    clients_.push_back(client);
    servers_.emplace_back([this, client] { Serve(client); });
  }
}

void SiteRelay::Serve(int client) {
  std::string buffer;
  std::string head;
  while (ReadHead(client, buffer, head)) {
    const std::size_t space = head.find(' ');
    // For "GET /a?b=1 HTTP/1.1" the target is "/a?b=1", the text between the first two spaces.
    const std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the delay, so arrived is the time the client asked.
      requests_.push_back({head, target, std::chrono::steady_clock::now()});
    }
    std::this_thread::sleep_for(delay_);
    // An endless answer gives no length and says Connection: close. It sends 64 KiB chunks of 'x'
    // until a send fails or the relay stops, and the connection always ends afterwards.
    if (IsEndless(target)) {
      const std::string chunk(std::size_t{1} << 16, 'x');
      if (SendAll(client,
                  "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n")) {
        while (!stopping_ && SendAll(client, chunk)) {
        }
      }
      break;
    }
    // Only a head containing "HTTP/1.1" followed by CR LF keeps the connection; an HTTP/1.0
    // request gets one answer.
    const bool keepAlive = head.find("HTTP/1.1\r\n") != std::string::npos;
    std::string answer = PastLastPage(head, target, keepAlive);
    if (answer.empty()) answer = AnswerFor(head, target, keepAlive);
    const bool canned = answer.empty();
    if (canned) {
      std::lock_guard lock(mutex_);
      Canned& reply = canned_[target];
      // -1 is left alone, so an Answer stays for ever. FailTimes(t, 2, 500) makes two requests
      // fail, and the third reaches the site.
      if (reply.times > 0) --reply.times;
      answer = Response(reply.status, reply.body, keepAlive, reply.headers);
    }
    Pad(target, answer);
    const std::size_t headEnd = answer.find("\r\n\r\n");
    // When the header is missing, find returns npos, which is never below headEnd. Unannounced
    // padding adds this header, so a padded answer also ends the connection.
    const bool ends = answer.find("Connection: close\r\n") < headEnd;
    if (!SendAll(client, answer)) break;
    // Counts only the bytes after the blank line.
    if (headEnd != std::string::npos) bodyBytes_ += answer.size() - headEnd - 4;
    if (!keepAlive || ends) break;
  }
  // Our side is done; the connection counts as open until the client closes it.
  shutdown(client, SHUT_WR);
  char rest[256];
  // Draining until the client closes keeps the descriptor in clients_ until then, which Accept's
  // count of open connections relies on.
  while (recv(client, rest, sizeof rest, 0) > 0) {
  }
  shutdown(client, SHUT_RDWR);
  std::lock_guard lock(mutex_);
  // Removed and closed under the lock, so the destructor never shuts down a descriptor number that
  // was already closed and reused.
  std::erase(clients_, client);
  close(client);
}

void SiteRelay::AnswerPagesPast(int last, int status) {
  std::lock_guard lock(mutex_);
  lastPage_ = last;
  pastLastStatus_ = status;
}

std::string SiteRelay::PastLastPage(const std::string& request, const std::string& target,
                                    bool keepAlive) {
  int last = 0;
  int status = 200;
  {
    std::lock_guard lock(mutex_);
    last = lastPage_;
    status = pastLastStatus_;
  }
  // Must match the whole target. For "/sucai/0-default-0-0-abc-0-5", group 1 is everything up to
  // the last "-" and group 2 is "5". It is static so the pattern is compiled once.
  static const std::regex jump("(/sucai/0-default-0-0-[^/]*-0-)([0-9]+)");
  std::smatch match;
  // With last 3, page 5 passes because 5 > 3, while page 3 and below give empty and fall through
  // to AnswerFor.
  if (last == 0 || !std::regex_match(target, match, jump) || std::stoi(match[2]) <= last) return {};
  if (status != 200) return Response(status, "", keepAlive);
  const std::string lastTarget = match[1].str() + std::to_string(last);
  std::string asked = request;
  // Rewrites the target in the request so the site serves page last. The log still holds the
  // target the client asked for.
  asked.replace(asked.find(target), target.size(), lastTarget);
  return AnswerFor(asked, lastTarget, keepAlive);
}

std::string SiteRelay::FetchUpstream(const std::string& request) {
  // Upstream the request goes one to a connection, so its answer ends with the connection.
  std::string forwarded = request;
  // Requires a request that ends with its blank line: the header goes in before the final CR LF.
  // The answer is read until the site closes, and it stays empty when connect or send fails.
  forwarded.insert(forwarded.size() - 2, "Connection: close\r\n");
  const int upstream = ConnectTo(upstreamHost_);
  std::string answer;
  if (upstream >= 0 && SendAll(upstream, forwarded)) {
    char chunk[65536];
    for (ssize_t got; (got = recv(upstream, chunk, sizeof chunk, 0)) > 0;) {
      answer.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (upstream >= 0) close(upstream);
  return answer;
}

std::string SiteRelay::AnswerFor(const std::string& request, const std::string& target,
                                 bool keepAlive) {
  {
    std::lock_guard lock(mutex_);
    const auto canned = canned_.find(target);
    // Empty while a canned entry has answers left, and -1 counts as left, so Serve sends the
    // canned answer.
    if (canned != canned_.end() && canned->second.times != 0) return {};
  }
  std::string answer;
  if (remember_) {
    std::lock_guard lock(mutex_);
    // Kept by target alone, so two requests for one target with different headers get the same
    // bytes.
    const auto kept = remembered_.find(target);
    if (kept != remembered_.end()) answer = kept->second;
  }
  if (answer.empty()) {
    answer = FetchUpstream(request);
    std::lock_guard lock(mutex_);
    // An empty answer is not kept, so a failed fetch is tried again on the next request.
    if (remember_ && !answer.empty()) remembered_[target] = answer;
  }
  // Connection: close, so the client's connection ends after the 502.
  if (answer.empty()) return Response(502, "", false);
  // A keep-alive client's connection stays open for its next request, as a site's would, when
  // the answer gives its length.
  const std::size_t headEnd = answer.find("\r\n\r\n");
  const std::size_t close = answer.find("Connection: close\r\n");
  // Only an answer whose end is given by Content-Length can drop its Connection: close line, which
  // is 19 bytes with its CR LF. An answer whose end is marked by the close keeps the line.
  if (keepAlive && close < headEnd && answer.find("Content-Length: ") < headEnd) {
    answer.erase(close, 19);
  }
  return answer;
}

void SiteRelay::PadBodies(const std::string& prefix, std::size_t size, bool announced) {
  std::lock_guard lock(mutex_);
  paddings_.push_back({prefix, size, announced});
}

void SiteRelay::Pad(const std::string& target, std::string& answer) const {
  Padding padding;
  {
    std::lock_guard lock(mutex_);
    // The first matching prefix, in the order PadBodies was called, wins.
    const auto found = std::find_if(paddings_.begin(), paddings_.end(),
                                    [&](const Padding& p) { return target.starts_with(p.prefix); });
    if (found == paddings_.end()) return;
    padding = *found;
  }
  const std::size_t headEnd = answer.find("\r\n\r\n");
  if (headEnd == std::string::npos) return;
  std::string body = answer.substr(headEnd + 4);
  // A longer body is left as it is. A 100-byte body padded to 4096 gets 3996 zero bytes, and with
  // announced set it gets Content-Length: 4096.
  if (body.size() < padding.size) body.resize(padding.size, '\0');
  // Keeps the last header line's CR LF so that lines can be appended; the blank line is added
  // again at the end.
  std::string head = answer.substr(0, headEnd + 2);  // every line with its CR LF
  const std::size_t length = head.find("Content-Length: ");
  // Removes the whole Content-Length line, including its CR LF.
  if (length != std::string::npos) head.erase(length, head.find("\r\n", length) + 2 - length);
  if (padding.announced) {
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  } else if (head.find("Connection: close\r\n") == std::string::npos) {
    head += "Connection: close\r\n";
  }
  answer = head + "\r\n" + body;
}

}  // namespace tuxia::test
