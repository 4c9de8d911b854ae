// The abandon switch: a thread's transfer that waits on a silent server ends soon after its
// switch is thrown, in both HTTP clients; once thrown, nothing more goes out; pauses wake; and
// a thread that watches no switch, or another one, goes on.
#include "platform/transfer_abandon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "local_servers.h"
#include "platform/http_client.h"
#include "platform/internet_client.h"

namespace tuxia::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::ScriptedReply;
using test::ScriptedServer;

const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// One GET through the web request's client with minute-long timeouts; the body, empty when a
// stage failed.
std::string PageGet(const std::string& host, int port, const std::string& path) {
  const auto session = HttpSession::Open("");
  const auto connection = HttpConnection::Open(*session, host, static_cast<std::uint16_t>(port));
  const auto request = HttpRequest::Open(*connection, "GET", path, false);
  if (!request->SetTimeouts(60000, 60000, 60000, 60000) || !request->Send({}) ||
      !request->ReceiveResponse()) {
    return {};
  }
  std::string body;
  for (std::size_t read = 1; read > 0;) {
    if (!request->ReadData(body, 4096, &read)) return {};
  }
  return body;
}

struct Fetch {
  const char* what;
  std::function<bool(int port)> got;  // whether a body came from 127.0.0.1:port
};

std::string Address(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

const Fetch kFetches[] = {
    {"image download", [](int port) { return !InternetGetBytes(Address(port, "/a.png")).empty(); }},
    {"page request", [](int port) { return !PageGet("127.0.0.1", port, "/page").empty(); }},
};

// Runs `fetch` on a thread that watches a switch, throws it once the request has waited a while
// and gives the time from the throw to the fetch's end.
milliseconds TimeToEnd(const Fetch& fetch, int port) {
  AbandonSwitch abandon;
  bool got = true;
  Clock::time_point ended;
  std::thread worker([&] {
    WatchAbandonSwitch(&abandon);
    got = fetch.got(port);
    ended = Clock::now();
  });
  std::this_thread::sleep_for(milliseconds(300));
  const Clock::time_point thrown = Clock::now();
  abandon.Throw();
  worker.join();
  EXPECT_FALSE(got) << fetch.what;
  return std::chrono::duration_cast<milliseconds>(ended - thrown);
}

TEST(TransferAbandon, ATransferThatWaitsEndsSoonAfterTheThrow) {
  for (const Fetch& fetch : kFetches) {
    SCOPED_TRACE(fetch.what);
    // Both clients would wait a minute for either: an answer that never comes, a connection
    // that is never accepted. Their waits are short (curl's own loop would look back once a
    // second only).
    ScriptedServer silent({ScriptedReply{"", true}});
    EXPECT_LT(TimeToEnd(fetch, silent.port()).count(), 500) << "no answer";
    EXPECT_EQ(silent.Requests().size(), 1u);
    test::FullListener unanswered;
    EXPECT_LT(TimeToEnd(fetch, unanswered.port()).count(), 500) << "no connection";
  }
}

TEST(TransferAbandon, NothingGoesOutOnceThrownAndOtherThreadsGoOn) {
  ScriptedServer server(kAnswer);
  AbandonSwitch abandon;
  abandon.Throw();
  for (const Fetch& fetch : kFetches) {
    SCOPED_TRACE(fetch.what);
    const std::size_t before = server.Requests().size();
    bool abandoned = true;
    std::thread([&] {
      WatchAbandonSwitch(&abandon);
      abandoned = !fetch.got(server.port());
    }).join();
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(server.Requests().size(), before);
    // This thread watches no switch: the same fetch goes through.
    EXPECT_TRUE(fetch.got(server.port()));
    AbandonSwitch other;
    const AbandonSwitch* previous = WatchAbandonSwitch(&other);
    EXPECT_TRUE(fetch.got(server.port()));
    WatchAbandonSwitch(previous);
  }
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(TransferAbandon, APauseEndsWhenTheSwitchIsThrown) {
  AbandonSwitch abandon;
  EXPECT_TRUE(PauseUntil(Clock::now() + milliseconds(20)));  // no switch: a plain sleep
  bool slept = true;
  Clock::time_point ended;
  std::thread worker([&] {
    WatchAbandonSwitch(&abandon);
    EXPECT_TRUE(PauseUntil(Clock::now() + milliseconds(1)));
    slept = PauseUntil(Clock::now() + std::chrono::minutes(1));
    ended = Clock::now();
  });
  std::this_thread::sleep_for(milliseconds(50));
  const Clock::time_point thrown = Clock::now();
  abandon.Throw();
  worker.join();
  EXPECT_FALSE(slept);
  EXPECT_LT(ended - thrown, milliseconds(500));
  // Thrown stays thrown: a later pause does not wait at all.
  const AbandonSwitch* previous = WatchAbandonSwitch(&abandon);
  EXPECT_FALSE(PauseUntil(Clock::now() + std::chrono::minutes(1)));
  WatchAbandonSwitch(previous);
}

}  // namespace
}  // namespace tuxia::platform
