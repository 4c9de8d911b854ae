/*
 * Runs loopback servers and helpers for network tests. AcceptLoop owns a listening socket and a
 * thread that accepts one client at a time and hands it, with the read end of a stop pipe, to a
 * serve callback; ScriptedServer and ReuseClosingServer supply such callbacks. AcceptLoop's
 * destructor writes one byte into that pipe, which wakes every wait so that the thread can be
 * joined. HttpServer runs httplib, plain or TLS, on its own thread, and MakeTestCertificates makes
 * a CA and a server certificate with the openssl command. Tinyproxy starts the tinyproxy program
 * and waits until its log says it accepts connections, while RefusingPort and FullListener hold
 * ports that refuse connections or never accept them.
 */
#include "local_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace tuxia::test {
namespace {

// A TCP socket bound to 127.0.0.1 on a port the system picks.
int BoundSocket(int* port) {
  // SOCK_CLOEXEC keeps the socket out of processes the tests spawn, such as tinyproxy.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the address lets bind pick a free port, and getsockname reads back which one.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Waits until `fd` is readable or the stop pipe fires; false on stop.
bool WaitReadable(int fd, int stopFd) {
  // The stop pipe is never read, so once its byte is written it stays readable and every later
  // wait returns false at once.
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  // Repeats poll until it succeeds, for example after a signal interrupts it.
  while (poll(fds, 2, -1) < 0) {
  }
  // Stop wins even when fd is readable as well.
  return fds[1].revents == 0;
}

// Returns 0 when the head has no Content-Length, which ReadRequest takes to mean no body.
std::size_t ContentLength(std::string_view head) {
  std::string lower(head);
  // Lowercased so that the header name matches in any case.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = lower.find("\r\ncontent-length:");
  // 17 is the length of "\r\ncontent-length:", so strtoul starts right after the colon and skips
  // the spaces before the digits.
  return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

// Reads one request: the head up to its empty line and the body its length announces.
std::string ReadRequest(int client, int stopFd) {
  std::string data;
  char buffer[8192];
  for (;;) {
    // The length is looked up in the head only, so a body containing the same text is not mistaken
    // for a header.
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (headEnd != std::string::npos &&
        data.size() >= headEnd + 4 + ContentLength(std::string_view(data).substr(0, headEnd))) {
      return data;
    }
    // On stop, on a closed connection or on an error, whatever has arrived so far is returned,
    // possibly nothing.
    if (!WaitReadable(client, stopFd)) return data;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// 'x' on and on, until the client closes the connection or the server stops.
void WriteEndlessly(int fd, int stopFd) {
  // Sends 64 KiB per call.
  const std::string filler(1 << 16, 'x');
  for (;;) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
    // Waits until the socket can take more data or the stop pipe fires.
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    // MSG_DONTWAIT keeps send from blocking, so a stop is seen at the next poll. A full buffer
    // gives EAGAIN and the loop waits again; any other error, such as the client having closed,
    // ends the loop.
    if (send(fd, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
        errno != EAGAIN) {
      return;
    }
  }
}

bool Run(const std::string& command) {
  // Output is discarded; only exit status 0 counts as success.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces XXXXXX with a unique suffix and creates the directory; on failure path_ stays
  // empty and the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "tuxia-net-XXXXXX").string();
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload of remove_all does not throw; removal failures are dropped.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

AcceptLoop::AcceptLoop(Serve serve) : serve_(std::move(serve)) {
  listener_ = BoundSocket(&port_);
  // If any step fails, no thread is started and the destructor only closes the descriptors.
  if (listener_ < 0 || listen(listener_, 16) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { Run(); });
}

AcceptLoop::~AcceptLoop() {
  if (thread_.joinable()) {
    const char stop = 1;
    (void)!write(stopPipe_[1], &stop, 1);
    thread_.join();
  }
  // Descriptors below 0 were never opened and are skipped.
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::string AcceptLoop::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void AcceptLoop::Run() {
  for (;;) {
    // Clients are served one after another on this thread; others wait in the listen backlog of 16
    // until the current one is closed.
    if (!WaitReadable(listener_, stopPipe_[0])) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is skipped and the loop waits again.
    if (client < 0) continue;
    serve_(client, stopPipe_[0]);
    close(client);
  }
}

ScriptedServer::ScriptedServer(std::vector<ScriptedReply> replies)
    : replies_(std::move(replies)), loop_([this](int client, int stopFd) {
        // served_ counts connections on the loop thread. Once the script runs out, the last reply
        // repeats: with two replies the third and later connections get replies_[1]. The lambda
        // reads replies_ and served_, so both must be set before loop_ starts its thread.
        Answer(client, stopFd, replies_[std::min(served_++, replies_.size() - 1)]);
      }) {}

std::vector<std::string> ScriptedServer::Requests() const {
  // The loop thread appends requests, so readers copy them under the same mutex.
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedServer::Answer(int client, int stopFd, const ScriptedReply& reply) {
  // A reply with readRequest false is sent without waiting for the client's request.
  if (reply.readRequest) {
    std::string request = ReadRequest(client, stopFd);
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  WriteAll(client, reply.bytes);
  if (reply.endless) WriteEndlessly(client, stopFd);
  // holdOpen keeps the connection until the client closes it or the server stops, and discards
  // whatever the client sends.
  if (!reply.holdOpen) return;
  char buffer[4096];
  while (WaitReadable(client, stopFd) && recv(client, buffer, sizeof buffer, 0) > 0) {
  }
}

ReuseClosingServer::ReuseClosingServer(std::string reply)
    : reply_(std::move(reply)), loop_([this](int client, int stopFd) { Serve(client, stopFd); }) {}

void ReuseClosingServer::Serve(int client, int stopFd) {
  // Replies only if a request arrived.
  if (!ReadRequest(client, stopFd).empty()) WriteAll(client, reply_);
  // The client either reuses the connection, and finds it closed under its request, or
  // closes it itself.
  if (!ReadRequest(client, stopFd).empty()) ++dropped_;
}

HttpServer::HttpServer(const Routes& routes) : server_(std::make_unique<httplib::Server>()) {
  Start(routes);
}

HttpServer::HttpServer(const Routes& routes, const std::string& certFile,
                       const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())),
      secure_(true) {
  Start(routes);
}

void HttpServer::Start(const Routes& routes) {
  // A server that is not valid starts no thread and leaves port_ unchanged.
  if (!server_->is_valid()) return;
  // One request per connection, so that stopping never waits for an idle client.
  server_->set_keep_alive_max_count(1);
  // Routes are installed before binding, so they are in place before the first request can arrive.
  routes(*server_);
  // The listening thread starts only when binding gave a positive port.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ > 0) thread_ = std::thread([this] { server_->listen_after_bind(); });
}

HttpServer::~HttpServer() {
  if (!thread_.joinable()) return;
  while (!server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

std::string HttpServer::Url(std::string_view path) const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

TestCertificates MakeTestCertificates(const TempDir& dir) {
  const std::string ca = dir.File("ca.pem");
  const std::string caKey = dir.File("ca.key");
  const std::string cert = dir.File("server.pem");
  const std::string key = dir.File("server.key");
  const std::string request = dir.File("server.csr");
  const std::string extensions = dir.File("server.ext");
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
  // P-256 keys, written without a passphrase (-nodes) so that the server can read them without a
  // prompt.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const bool made =
      Run("openssl req -x509" + ec + " -days 2 -subj /CN=tuxia-test-ca -keyout " + caKey +
          " -out " + ca) &&
      Run("openssl req" + ec + " -subj /CN=127.0.0.1 -keyout " + key + " -out " + request) &&
      Run("openssl x509 -req -days 2 -in " + request + " -CA " + ca + " -CAkey " + caKey +
          " -CAcreateserial -extfile " + extensions + " -out " + cert);
  if (!made) return {};
  return {ca, cert, key};
}

Tinyproxy::Tinyproxy(const TempDir& dir, std::string_view user, std::string_view password) {
  // A bound socket is opened only to learn a free port, then closed so that tinyproxy can bind it.
  const int probe = BoundSocket(&port_);
  if (probe < 0) return;
  close(probe);  // tinyproxy binds the port itself; the system just handed it out as free
  const std::string config = dir.File("tinyproxy.conf");
  {
    std::ofstream out(config);
    out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
        << "Allow 127.0.0.1\nLogLevel Info\nViaProxyName \"tuxia-test-proxy\"\n";
    // Basic authentication is configured only when a user is given.
    if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
  }
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes into the pipe, where Drain reads it; stderr is discarded.
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "/usr/bin/tinyproxy";
  // -d keeps tinyproxy in the foreground, so pid_ is the serving process and SIGTERM reaches it.
  std::string foreground = "-d";
  std::string configFlag = "-c";
  char* argv[] = {program.data(), foreground.data(), configFlag.data(),
                  const_cast<char*>(config.c_str()), nullptr};
  const bool spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its copy of the write end, or Drain would never see end of file when
  // tinyproxy exits.
  close(output[1]);
  if (!spawned) {
    pid_ = -1;
    close(output[0]);
    return;
  }
  drainer_ = std::thread([this, fd = output[0]] { Drain(fd); });
  std::unique_lock lock(mutex_);
  // Waits up to 60 s for the ready line or for tinyproxy to end; the constructor returns in either
  // case.
  changed_.wait_for(lock, std::chrono::seconds(60), [this] { return ready_ || ended_; });
}

// Reads tinyproxy's log to its end, so that it never blocks on a full pipe; the line saying
// that it accepts connections is the signal that it is ready.
void Tinyproxy::Drain(int fd) {
  std::string log;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    // After the ready line the output is still read, only so that the pipe never fills, and is
    // then dropped.
    if (ready_) continue;
    log.append(buffer, static_cast<std::size_t>(n));
    // Searching the accumulated log finds the line even when it arrives split across two reads.
    if (log.find("Accepting connections") != std::string::npos) {
      std::lock_guard lock(mutex_);
      ready_ = true;
      changed_.notify_all();
    }
  }
  close(fd);
  std::lock_guard lock(mutex_);
  // Set at end of file, so a tinyproxy that exits before becoming ready releases the constructor's
  // wait at once.
  ended_ = true;
  changed_.notify_all();
}

Tinyproxy::~Tinyproxy() {
  if (pid_ > 0) {
    // SIGTERM, then waitpid; tinyproxy's exit closes the pipe, so Drain sees end of file and the
    // join below returns.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (drainer_.joinable()) drainer_.join();
}

std::string Tinyproxy::Address() const { return "127.0.0.1:" + std::to_string(port_); }

// The socket is bound but never listens, so connections to the port are refused while the port
// stays taken and cannot go to another socket.
RefusingPort::RefusingPort() { socket_ = BoundSocket(&port_); }

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) close(socket_);
}

FullListener::FullListener() {
  listener_ = BoundSocket(&port_);
  // A backlog of 0 leaves room for one connection: the queue is full once it waits there.
  if (listener_ < 0 || listen(listener_, 0) != 0) return;
  // Connects a socket of its own that is never accepted, so that it occupies the one place in the
  // queue.
  queued_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  if (queued_ >= 0) connect(queued_, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

FullListener::~FullListener() {
  for (int fd : {queued_, listener_}) {
    if (fd >= 0) close(fd);
  }
}

// A plain http URL on the full listener's port.
std::string FullListener::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace tuxia::test
