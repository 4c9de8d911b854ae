// The image download against a raw socket server that records the request bytes as they arrive
// and answers with scripted bytes.
#include "preview/download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "local_servers.h"
#include "platform/pending_messages.h"

namespace tuxia {
namespace {

// Answers the n-th connection with the n-th reply, sent as is, then closes it.
class RawServer {
 public:
  // Port 0 in the zeroed address lets the kernel pick a free loopback port, which getsockname
  // reads back into port_. listen runs before the thread starts, so a client that connects at once
  // waits in the backlog of 4 instead of being refused.
  explicit RawServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // When fewer clients came than there are replies, Serve is still blocked in accept. shutdown
  // makes that accept fail so Serve returns. The descriptor is closed only after the join, so the
  // thread never uses a closed number.
  ~RawServer() {
    shutdown(listener_, SHUT_RDWR);  // wakes an accept that no client will satisfy
    thread_.join();
    close(listener_);
  }

  [[nodiscard]] std::string Address(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  // The request head (up to the blank line) of every connection so far.
  [[nodiscard]] std::vector<std::string> Requests() const {
    // A copy taken under the lock, since Serve appends from its own thread.
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Each reply answers one accepted connection, in order. With no replies Serve returns at once,
  // but the port stays bound and listening until the destructor.
  void Serve() {
    for (const std::string& reply : replies_) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string head;
      char buffer[1024];
      // The search runs over everything gathered so far, so a blank line split across two reads is
      // still found. The loop also ends when the client closes or recv fails, and then the partial
      // head is recorded as it stands.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
      }
      // MSG_NOSIGNAL turns a write to a client that already closed into an error instead of a
      // SIGPIPE that would end the test process. Closing right after marks the body's end, so
      // replies need no Content-Length.
      send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }

  std::vector<std::string> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Splits at CRLF and drops empty pieces, such as the blank line ending a head. "GET /
// HTTP/1.0\r\nHost: h\r\n\r\n" gives {"GET / HTTP/1.0", "Host: h"}. Text after the last CRLF is
// dropped.
std::vector<std::string> Lines(const std::string& head) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = head.find("\r\n", at)) != std::string::npos; at = end + 2) {
    if (end > at) lines.push_back(head.substr(at, end - at));
  }
  return lines;
}

TEST(HttpGetBytesTest, SendsAPlainHttp10GetWithoutTheFragment) {
  RawServer server({"HTTP/1.0 200 OK\r\n\r\npicture"});
  EXPECT_EQ(HttpGetBytes(server.Address("/pic/a.png?size=2#part")), BytesOf("picture"));
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::vector<std::string> lines = Lines(server.Requests()[0]);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "GET /pic/a.png?size=2 HTTP/1.0");
  // Exactly these headers: no referrer, no cookies, no content encoding.
  const std::set<std::string> headers(lines.begin() + 1, lines.end());
  const std::string host = server.Address("").substr(std::string("http://").size());
  EXPECT_EQ(headers, (std::set<std::string>{
                         "Host: " + host,
                         "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
                         "Accept: */*",
                         "Pragma: no-cache",
                         "Cache-Control: no-cache",
                     }));
}

// The status is never checked: a 404 body and an empty 500 body come back just as a 200 body does.
TEST(HttpGetBytesTest, TakesWhateverBodyArrives) {
  const struct {
    std::string reply;
    std::string body;
  } cases[] = {
      {"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", "not found"},
      {"HTTP/1.0 500 Oops\r\n\r\n", ""},
      {std::string("HTTP/1.0 200 OK\r\n\r\n\x89PNG\0\0tail", 29),
       std::string("\x89PNG\0\0tail", 10)},
      // The connection breaks before the announced length: what came is kept.
      {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", "0123456789"},
  };
  for (const auto& c : cases) {
    RawServer server({c.reply});
    EXPECT_EQ(HttpGetBytes(server.Address("/x")), BytesOf(c.body)) << c.reply;
  }
}

// The relative Location is resolved against the same server. Its second connection gets the second
// reply.
TEST(HttpGetBytesTest, FollowsRedirects) {
  RawServer server({"HTTP/1.0 302 Found\r\nLocation: /moved.jpg\r\nContent-Length: 4\r\n\r\ngone",
                    "HTTP/1.0 200 OK\r\n\r\nfinal"});
  EXPECT_EQ(HttpGetBytes(server.Address("/first.jpg")), BytesOf("final"));
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(Lines(server.Requests()[1])[0], "GET /moved.jpg HTTP/1.0");
}

TEST(HttpGetBytesTest, GivesNothingForAnAddressItCannotFetch) {
  int closedPort = 0;
  {
    // A server with no replies binds a port and then closes it on leaving this scope, so nothing
    // of this test listens there any more.
    RawServer gone({});
    closedPort = std::stoi(gone.Address("").substr(std::string("http://127.0.0.1:").size()));
  }
  const std::string addresses[] = {
      "",
      "#only-a-fragment",
      "no address",
      "http://",
      "file:///etc/hostname",
      "ftp://127.0.0.1/pic.png",
      "http://127.0.0.1:" + std::to_string(closedPort) + "/pic.png",
  };
  for (const std::string& address : addresses) {
    EXPECT_TRUE(HttpGetBytes(address).empty()) << address;
  }
}

// The reply's Keep-Alive invites reuse. Every one of 50 downloads must still be whole, and at
// least one must have met a dropped connection.
TEST(HttpGetBytesTest, GetsThePictureWhenTheServerDropsAReusedConnection) {
  const std::string picture(20000, 'p');
  test::ReuseClosingServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\nConnection: Keep-Alive\r\n"
      "Keep-Alive: timeout=5, max=5\r\n\r\n" +
      picture);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(HttpGetBytes(server.Url("/p.png")), BytesOf(picture)) << "download " << i;
  }
  EXPECT_GT(server.dropped(), 0) << "no download met a dropped connection";
}

// Each thread downloads over a session of its own.
TEST(HttpGetBytesTest, DownloadsFromSeveralThreadsAtOnce) {
  const std::string picture(50000, 'q');
  test::HttpServer server([&picture](httplib::Server& routes) {
    routes.Get("/p.png", [&picture](const httplib::Request&, httplib::Response& response) {
      response.set_content(picture, "image/png");
    });
  });
  // Each comparison adds 1 when a download is whole and 0 otherwise, so 4 threads × 25 downloads
  // give 100.
  std::atomic<int> whole = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) whole += HttpGetBytes(server.Url("/p.png")) == BytesOf(picture);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(whole, 100);
}

TEST(HttpGetBytesTest, ProcessesNoWindowMessages) {
  RawServer server({"HTTP/1.0 200 OK\r\n\r\npicture"});
  int dispatched = 0;
  // The hook only counts calls. It is reset to empty afterwards so later tests are not affected.
  platform::SetPendingMessagesHook([&dispatched] { ++dispatched; });
  const Bytes bytes = HttpGetBytes(server.Address("/a.png"));
  platform::SetPendingMessagesHook({});
  EXPECT_EQ(bytes, BytesOf("picture"));
  EXPECT_EQ(dispatched, 0);
}

}  // namespace
}  // namespace tuxia
