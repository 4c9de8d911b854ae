// The image download client against a scripted server that records the request bytes, beside
// the page requests' HTTP client on the same addresses; and the connections it begins, counted
// by the kernel in a network of the test's own.
#include "platform/internet_client.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "local_servers.h"
#include "platform/http_client.h"

namespace tuxia::platform {
namespace {

using test::ScriptedServer;

// The request target of the first request line in `request`.
std::string TargetOf(const std::string& request) {
  const std::size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(" HTTP/") - start);
}

std::string HttpClientTarget(std::string_view path) {
  ScriptedServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  const auto session = HttpSession::Open("");
  const auto connection =
      HttpConnection::Open(*session, "127.0.0.1", static_cast<std::uint16_t>(server.port()));
  const auto request = HttpRequest::Open(*connection, "GET", path, false);
  if (!request || !request->Send({}) || !request->ReceiveResponse()) return "(no exchange)";
  return server.Requests().empty() ? "(no request)" : TargetOf(server.Requests()[0]);
}

TEST(InternetGetBytes, PutsTheTargetOnTheWireAsTheHttpClientDoes) {
  struct Case {
    std::string_view target;
    std::string_view wire;
  };
  const Case cases[] = {
      {"/img/a b.png", "/img/a%20b.png"},
      {"/img/a%20b.png", "/img/a%20b.png"},
      {"/\xD6\xD0.png?k=\xB0\xA1", "/%D6%D0.png?k=%B0%A1"},
      {"/a\tb?q=1 2", "/a%09b?q=1%202"},
      {"/x\x7F", "/x%7F"},
  };
  for (const Case& c : cases) {
    ScriptedServer server("HTTP/1.0 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\npng");
    EXPECT_EQ(InternetGetBytes(server.Url(c.target)), (Bytes{'p', 'n', 'g'})) << c.target;
    const std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(requests.size(), 1u) << c.target;
    if (!requests.empty()) {
      EXPECT_EQ(TargetOf(requests[0]), c.wire) << c.target;
    }
    EXPECT_EQ(HttpClientTarget(c.target), c.wire) << c.target;
  }
}

// The TCP connections that this process's network has begun (ActiveOpens in /proc/net/snmp):
// every connect() that sent its SYN, whether or not the connection was then made.
long ConnectionsBegun() {
  std::ifstream snmp("/proc/net/snmp");
  std::string names;
  std::string values;
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    if (!names.starts_with("Tcp:")) continue;
    std::istringstream nameList(names);
    std::istringstream valueList(values);
    for (std::string name, value; nameList >> name && valueList >> value;) {
      if (name == "ActiveOpens") return std::stol(value);
    }
  }
  return -1;
}

// Runs `test` in a child process that has a network of its own (new user and network
// namespaces: no privilege needed), with its loopback up and a connection given up after one
// unanswered resend of its SYN (3 s instead of about two minutes). The kernel's counters there
// see the child's connections only. What `test` gave, or nothing when the system allows no
// such network.
std::optional<long> InOwnNetwork(const std::function<long()>& test) {
  int result[2];
  if (pipe(result) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    const int control =
        unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? socket(AF_INET, SOCK_DGRAM, 0) : -1;
    if (control < 0 || ioctl(control, SIOCGIFFLAGS, &loopback) != 0) _exit(1);
    loopback.ifr_flags |= IFF_UP;
    if (ioctl(control, SIOCSIFFLAGS, &loopback) != 0 ||
        !(std::ofstream("/proc/sys/net/ipv4/tcp_syn_retries") << "1").flush()) {
      _exit(1);
    }
    long value = -1;
    // On a new thread, whose download session is new: this one's came with the fork.
    std::thread([&] { value = test(); }).join();
    _exit(write(result[1], &value, sizeof value) == sizeof value ? 0 : 1);
  }
  close(result[1]);
  long value = 0;
  const bool given = child > 0 && read(result[0], &value, sizeof value) == sizeof value;
  close(result[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return given ? std::optional(value) : std::nullopt;
}

// The connections begun while a download of `address` fails; -1 when it got bytes.
long ConnectionsBegunByFailingDownload(const std::string& address) {
  const long before = ConnectionsBegun();
  if (!InternetGetBytes(address).empty()) return -1;
  return ConnectionsBegun() - before;
}

// A connection that cannot be made is not made again: a second try could only wait as long
// again (two minutes for a host that does not answer). A kept-alive connection lost under its
// request is retried (HttpGetBytesTest.GetsThePictureWhenTheServerDropsAReusedConnection).
TEST(InternetGetBytes, TriesAConnectionThatCannotBeMadeOnce) {
  const struct {
    const char* name;
    std::function<long()> connectionsBegun;
  } cases[] = {
      {"refused",
       [] {
         test::RefusingPort port;
         return ConnectionsBegunByFailingDownload(
             "http://127.0.0.1:" + std::to_string(port.port()) + "/a.png");
       }},
      // The download before leaves a kept-alive connection, which the server then closes: the
      // next finds it closed and its new connection refused.
      {"refused after a kept connection closed",
       [] {
         std::string address;
         {
           test::ScriptedServer server(
               "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: Keep-Alive\r\n\r\npng");
           address = server.Url("/a.png");
           if (InternetGetBytes(address).empty()) return -1L;
         }
         return ConnectionsBegunByFailingDownload(address);
       }},
      // A listener whose queue is full answers no SYN: the connection times out unmade.
      {"a listener that accepts nothing, its queue full",
       [] {
         test::FullListener listener;
         return ConnectionsBegunByFailingDownload(listener.Url("/a.png"));
       }},
  };
  for (const auto& c : cases) {
    const std::optional<long> begun = InOwnNetwork(c.connectionsBegun);
    if (!begun) GTEST_SKIP() << "no network of its own for the test (namespaces not allowed)";
    EXPECT_EQ(*begun, 1) << c.name;
  }
}

}  // namespace
}  // namespace tuxia::platform
