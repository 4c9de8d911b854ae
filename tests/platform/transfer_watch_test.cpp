// The per-thread watch over the requests of both HTTP clients: what it is told for answers,
// refused connections and broken bodies, and that another thread's requests stay unseen.
#include "platform/transfer_watch.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "local_servers.h"
#include "platform/http_client.h"
#include "platform/internet_client.h"
#include "platform/transfer_abandon.h"

namespace tuxia::platform {
namespace {

using test::ScriptedServer;

struct Seen {
  std::string address;
  TransferKind kind;
  long status;
  long asked = -1;       // the wait heard; -1 when none was
  std::size_t body = 0;  // the body bytes heard of
};

class RecordingWatch : public TransferWatch {
 public:
  RecordingWatch() : previous_(SetTransferWatch(this)) {}
  ~RecordingWatch() override { SetTransferWatch(previous_); }
  void Starting(std::string_view address, TransferKind kind) override {
    seen.push_back({std::string(address), kind, -1});
  }
  void Finished(long status) override {
    ASSERT_FALSE(seen.empty());
    seen.back().status = status;
  }
  void BodyArrived(std::size_t bytes) override {
    ASSERT_FALSE(seen.empty());
    seen.back().body += bytes;
  }
  void AskedToWait(long seconds) override {
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().status, -1) << "heard after Finished";
    seen.back().asked = seconds;
  }
  std::vector<Seen> seen;

 private:
  TransferWatch* previous_;
};

const std::string kBusy = "HTTP/1.1 503 Busy\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno";
const std::string kBroken = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nab";

// One GET through the web request's client; the body as read.
bool PageGet(const ScriptedServer& server) {
  const auto session = HttpSession::Open("");
  const auto connection =
      HttpConnection::Open(*session, "127.0.0.1", static_cast<std::uint16_t>(server.port()));
  const auto request = HttpRequest::Open(*connection, "GET", "/page", false);
  if (!request->SetTimeouts(5000, 5000, 5000, 5000) || !request->Send({}) ||
      !request->ReceiveResponse()) {
    return false;
  }
  std::string body;
  for (std::size_t read = 1; read > 0;) {
    if (!request->ReadData(body, 4096, &read)) return false;
  }
  return true;
}

TEST(TransferWatch, HearsTheStatusOrTheFailureOfEveryDownload) {
  ScriptedServer busy(kBusy);
  ScriptedServer broken(kBroken);
  test::RefusingPort refusing;
  RecordingWatch watch;
  (void)InternetGetBytes(busy.Url("/a.png"));
  (void)InternetGetBytes(broken.Url("/b.png"));
  (void)InternetGetBytes("http://127.0.0.1:" + std::to_string(refusing.port()) + "/c.png");
  (void)InternetGetBytes("no address");  // nothing goes out
  ASSERT_EQ(watch.seen.size(), 3u);
  const long statuses[] = {503, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(watch.seen[i].kind, TransferKind::kDownload);
    EXPECT_EQ(watch.seen[i].status, statuses[i]) << i;
  }
  EXPECT_EQ(watch.seen[0].address, busy.Url("/a.png"));
}

TEST(TransferWatch, HearsTheStatusOrTheFailureOfEveryPageRequest) {
  ScriptedServer busy(kBusy);
  ScriptedServer broken(kBroken);
  RecordingWatch watch;
  EXPECT_TRUE(PageGet(busy));
  EXPECT_FALSE(PageGet(broken));
  ASSERT_EQ(watch.seen.size(), 2u);
  EXPECT_EQ(watch.seen[0].kind, TransferKind::kPage);
  EXPECT_EQ(watch.seen[0].address, busy.Url("/page"));
  EXPECT_EQ(watch.seen[0].status, 503);
  // The answer came, then its body broke off.
  EXPECT_EQ(watch.seen[1].status, 0);
}

// An HTTP date `seconds` from now, as a Retry-After line gives it.
std::string HttpDate(long seconds) {
  const std::time_t when = std::time(nullptr) + seconds;
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

TEST(TransferWatch, HearsTheWaitThatARetryAfterAsksForFromBothClients) {
  const struct {
    std::string status;
    std::string line;  // the Retry-After line, or none
    long low;          // the wait heard, from low to high; -1: none heard
    long high;
  } cases[] = {
      {"429 Too Many", "Retry-After: 30\r\n", 30, 30},
      {"503 Busy", "retry-after: 7\r\n", 7, 7},
      // A date: the seconds from now until it, counted from whole seconds.
      {"429 Too Many", "Retry-After: " + HttpDate(120) + "\r\n", 118, 121},
      {"503 Busy", "Retry-After: " + HttpDate(-60) + "\r\n", -1, -1},
      {"503 Busy", "Retry-After: 0\r\n", -1, -1},
      {"503 Busy", "Retry-After: soon\r\n", -1, -1},
      {"503 Busy", "", -1, -1},
  };
  for (const auto& c : cases) {
    ScriptedServer server("HTTP/1.1 " + c.status + "\r\n" + c.line +
                          "Content-Length: 2\r\nConnection: close\r\n\r\nno");
    RecordingWatch watch;
    (void)InternetGetBytes(server.Url("/a.png"));
    EXPECT_TRUE(PageGet(server));
    // Then an answer without one on the same thread: nothing left over from the last.
    ScriptedServer plain(kBusy);
    (void)InternetGetBytes(plain.Url("/b.png"));
    EXPECT_TRUE(PageGet(plain));
    ASSERT_EQ(watch.seen.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_GE(watch.seen[i].asked, c.low) << c.line << i;
      EXPECT_LE(watch.seen[i].asked, c.high) << c.line << i;
      EXPECT_EQ(watch.seen[i].status, std::stol(c.status)) << c.line << i;
      EXPECT_EQ(watch.seen[i + 2].asked, -1) << c.line << i;
    }
  }
}

// Every byte of a body is heard of as it arrives, in pieces as the network gives them.
TEST(TransferWatch, HearsEveryBodyByteOfBothClients) {
  std::string body;
  for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
  RecordingWatch watch;
  EXPECT_EQ(InternetGetBytes(server.Url("/a.png")).size(), body.size());
  EXPECT_TRUE(PageGet(server));
  ASSERT_EQ(watch.seen.size(), 2u);
  for (const Seen& seen : watch.seen) EXPECT_EQ(seen.body, body.size()) << seen.address;
}

TEST(TransferWatch, BelongsToItsThread) {
  ScriptedServer busy(kBusy);
  RecordingWatch watch;
  std::thread([&] { (void)InternetGetBytes(busy.Url("/other")); }).join();
  EXPECT_TRUE(watch.seen.empty());
  {
    RecordingWatch inner;
    (void)InternetGetBytes(busy.Url("/inner"));
    EXPECT_EQ(inner.seen.size(), 1u);
  }
  (void)InternetGetBytes(busy.Url("/outer"));
  ASSERT_EQ(watch.seen.size(), 1u);
  EXPECT_EQ(watch.seen[0].address, busy.Url("/outer"));
}

// The preview learns its download's status from the same notes that a batch's watch hears: one
// StatusWatch over that watch, which still hears every request.
TEST(TransferWatch, AStatusWatchHearsTheLastStatusAndPassesEveryNoteOn) {
  ScriptedServer busy(kBusy);
  ScriptedServer broken(kBroken);
  RecordingWatch covered;
  {
    StatusWatch status;
    EXPECT_EQ(status.Status(), 0);
    (void)InternetGetBytes(busy.Url("/a.png"));
    EXPECT_EQ(status.Status(), 503);
    (void)InternetGetBytes(broken.Url("/b.png"));
    EXPECT_EQ(status.Status(), 0);
    EXPECT_TRUE(PageGet(busy));
    EXPECT_EQ(status.Status(), 503);
  }
  (void)InternetGetBytes(busy.Url("/after.png"));
  ASSERT_EQ(covered.seen.size(), 4u);
  const long statuses[] = {503, 0, 503, 503};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(covered.seen[i].status, statuses[i]) << i;
  EXPECT_EQ(covered.seen[2].kind, TransferKind::kPage);
  EXPECT_EQ(covered.seen[3].address, busy.Url("/after.png"));
}

// A batch road paces the bytes and waits of the preview's picture download too.
TEST(TransferWatch, AStatusWatchPassesOnTheWaitAndTheBodyBytes) {
  ScriptedServer server(
      "HTTP/1.1 429 Too Many\r\nRetry-After: 30\r\nContent-Length: 5000\r\n"
      "Connection: close\r\n\r\n" +
      std::string(5000, 'x'));
  RecordingWatch covered;
  {
    StatusWatch status;
    (void)InternetGetBytes(server.Url("/a.png"));
    EXPECT_TRUE(PageGet(server));
  }
  ASSERT_EQ(covered.seen.size(), 2u);
  for (const Seen& seen : covered.seen) {
    EXPECT_EQ(seen.asked, 30) << seen.address;
    EXPECT_EQ(seen.body, 5000u) << seen.address;
  }
}

// Both clients ask the watch before a request goes out; on an abandoned thread the watch hears it
// fail, and nothing goes out.
TEST(TransferWatch, HearsARequestOfAnAbandonedThreadFailBeforeItGoesOut) {
  RecordingWatch watch;
  EXPECT_TRUE(NoteTransferGoingOut("http://a/", TransferKind::kPage));
  AbandonSwitch abandon;
  abandon.Throw();
  const AbandonSwitch* previous = WatchAbandonSwitch(&abandon);
  EXPECT_FALSE(NoteTransferGoingOut("http://b/", TransferKind::kDownload));
  WatchAbandonSwitch(previous);
  ASSERT_EQ(watch.seen.size(), 2u);
  EXPECT_EQ(watch.seen[0].status, -1);  // still going
  EXPECT_EQ(watch.seen[1].address, "http://b/");
  EXPECT_EQ(watch.seen[1].kind, TransferKind::kDownload);
  EXPECT_EQ(watch.seen[1].status, 0);
}

}  // namespace
}  // namespace tuxia::platform
