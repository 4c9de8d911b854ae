// How a download's body asks its thread's watch for memory: once, for the whole of an announced
// length; else growing, each buffer taking the place of the one before, so that what the watch
// counts is the body's buffer and never the old one beside the new.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_servers.h"
#include "platform/internet_client.h"
#include "platform/transfer_watch.h"

namespace tuxia::platform {
namespace {

using test::ScriptedServer;

struct Growth {
  std::size_t held;
  std::size_t needed;
  std::size_t wanted;
};

// Holds the bodies of its thread to `limit` bytes, counting each buffer in place of the last.
class BudgetWatch : public TransferWatch {
 public:
  explicit BudgetWatch(std::size_t limit) : limit_(limit), previous_(SetTransferWatch(this)) {}
  ~BudgetWatch() override { SetTransferWatch(previous_); }
  void Starting(std::string_view, TransferKind) override {}
  void Finished(long status) override { this->status = status; }
  std::size_t BodyGrowing(std::size_t held, std::size_t needed, std::size_t wanted) override {
    growths.push_back({held, needed, wanted});
    EXPECT_EQ(held, counted) << "the body's buffer is not the one counted";
    for (const std::size_t size : {wanted, needed}) {
      if (size <= limit_) {
        counted = size;
        return size;
      }
    }
    return 0;
  }
  void BodyReleased(std::size_t bytes) override {
    EXPECT_EQ(bytes, counted);
    counted = 0;
    ++released;
  }

  std::vector<Growth> growths;
  std::size_t counted = 0;
  int released = 0;
  long status = -1;

 private:
  std::size_t limit_;
  TransferWatch* previous_;
};

std::string Answer(std::size_t size, bool announced) {
  return "HTTP/1.0 200 OK\r\n" +
         (announced ? "Content-Length: " + std::to_string(size) + "\r\n" : std::string()) +
         "Connection: close\r\n\r\n" + std::string(size, 'p');
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A body of 600 000 bytes under a watch that holds 1 MiB: with its length announced it asks once
// for exactly that; without, it grows, and never is more than its own buffer counted.
TEST(DownloadBody, IsCountedOnceAsItGrows) {
  for (const bool announced : {true, false}) {
    ScriptedServer server(Answer(600000, announced));
    BudgetWatch watch(kMiB);
    EXPECT_EQ(InternetGetBytes(server.Url("/a.png")).size(), 600000u) << announced;
    EXPECT_EQ(watch.status, 200) << announced;
    EXPECT_EQ(watch.released, 0) << announced;
    EXPECT_LE(watch.counted, kMiB) << announced;
    ASSERT_FALSE(watch.growths.empty());
    if (announced) {
      ASSERT_EQ(watch.growths.size(), 1u);
      EXPECT_EQ(watch.growths[0].held, 0u);
      EXPECT_EQ(watch.growths[0].needed, 600000u);
      EXPECT_EQ(watch.growths[0].wanted, 600000u);
    }
  }
}

// Refused, the transfer fails and its buffer is given back.
TEST(DownloadBody, RefusedItFailsAndGivesItsBufferBack) {
  for (const bool announced : {true, false}) {
    ScriptedServer server(Answer(3000000, announced));
    BudgetWatch watch(kMiB);
    EXPECT_TRUE(InternetGetBytes(server.Url("/a.png")).empty()) << announced;
    EXPECT_EQ(watch.status, 0) << announced;
    EXPECT_EQ(watch.counted, 0u) << announced;
    // The announced length is refused before anything is held.
    if (announced) {
      EXPECT_EQ(watch.growths.back().needed, 3000000u);
    }
  }
}

}  // namespace
}  // namespace tuxia::platform
