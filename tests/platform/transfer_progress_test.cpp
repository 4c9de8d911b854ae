// The progress hook: only the thread that installed it is heard, at most once per interval, and
// both HTTP clients report the bytes received and the announced length while a body stalls.
#include "platform/transfer_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "local_servers.h"
#include "platform/http_client.h"
#include "platform/internet_client.h"

namespace tuxia::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps every report that reaches the hook while it lives.
class Reports {
 public:
  Reports()
      : previous_(SetTransferProgressHook([this](TransferProgress p) { seen.push_back(p); })) {}
  ~Reports() { SetTransferProgressHook(previous_); }
  std::vector<TransferProgress> seen;

 private:
  std::function<void(TransferProgress)> previous_;
};

TEST(TransferProgress, OnlyTheInstallingThreadIsHeardAtMostOncePerInterval) {
  ReportTransferProgress({1, 2});  // no hook: nothing happens
  Reports reports;
  std::thread([] {
    for (int i = 0; i < 100; ++i) ReportTransferProgress({i, 100});
  }).join();
  EXPECT_TRUE(reports.seen.empty());

  const Clock::time_point start = Clock::now();
  for (int i = 1; i <= 20000; ++i) ReportTransferProgress({i, 20000});
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  ASSERT_FALSE(reports.seen.empty());
  EXPECT_EQ(reports.seen.front().received, 1);  // the first one is heard at once
  EXPECT_LE(reports.seen.size(),
            static_cast<std::size_t>(elapsed / kTransferProgressIntervalMs + 1));

  // Installing starts a new interval, so a hook left in place would hear the next report.
  const std::size_t heard = reports.seen.size();
  const auto installed = SetTransferProgressHook(nullptr);
  ReportTransferProgress({5, 5});
  EXPECT_EQ(reports.seen.size(), heard);
  SetTransferProgressHook(installed);
  ReportTransferProgress({6, 6});
  EXPECT_EQ(reports.seen.size(), heard + 1);
}

// 20000 body bytes: half at once, the other half after a pause.
test::HttpServer StallingServer() {
  return test::HttpServer([](httplib::Server& server) {
    server.Get("/stall", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(20000, "application/octet-stream",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset > 0)
                                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                                      const std::string half(10000, 'x');
                                      return sink.write(half.data(), half.size());
                                    });
    });
  });
}

// Reports that know the length, none counting more than it or going back.
int KnownLengthReports(const std::vector<TransferProgress>& seen) {
  int known = 0;
  std::int64_t last = 0;
  for (const TransferProgress& p : seen) {
    EXPECT_GE(p.received, last);
    last = p.received;
    if (p.total != 20000) continue;
    EXPECT_LE(p.received, p.total);
    ++known;
  }
  return known;
}

TEST(TransferProgress, TheImageDownloadReportsItsBytes) {
  test::HttpServer server = StallingServer();
  Reports reports;
  EXPECT_EQ(InternetGetBytes(server.Url("/stall")).size(), 20000u);
  EXPECT_GE(KnownLengthReports(reports.seen), 1);
}

TEST(TransferProgress, TheWebRequestClientReportsOftenWhileTheBodyStalls) {
  test::HttpServer server = StallingServer();
  Reports reports;
  const auto session = HttpSession::Open("");
  const auto connection = HttpConnection::Open(*session, "127.0.0.1", server.port());
  const auto request = HttpRequest::Open(*connection, "GET", "/stall", false);
  ASSERT_TRUE(request && request->Send({}) && request->ReceiveResponse());
  std::string body;
  std::size_t read = 1;
  while (read > 0) ASSERT_TRUE(request->ReadData(body, 65536, &read));
  EXPECT_EQ(body.size(), 20000u);
  // The waits are short enough to report several times during the pause, not once a second.
  EXPECT_GE(KnownLengthReports(reports.seen), 4);
}

}  // namespace
}  // namespace tuxia::platform
