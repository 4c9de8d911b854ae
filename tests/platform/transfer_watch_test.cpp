// The per-thread watch over the requests of both HTTP clients: what it is told for answers,
// refused connections and broken bodies, and that another thread's requests stay unseen.
#include "platform/transfer_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "local_servers.h"
#include "platform/http_client.h"
#include "platform/internet_client.h"

namespace tuxia::platform {
namespace {

using test::ScriptedServer;

struct Seen {
  std::string address;
  TransferKind kind;
  long status;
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

}  // namespace
}  // namespace tuxia::platform
