// The gate of a batch's writes: shared by the writes, held alone by whoever must know that none
// is half done, and never kept from that one by writes that keep coming.
#include "batch/write_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace tuxia::batch {
namespace {

TEST(WriteGateTest, SharedByWritesAndHeldAloneByOne) {
  WriteGate gate;
  {
    std::shared_lock first(gate);
    std::shared_lock second(gate, std::try_to_lock);
    EXPECT_TRUE(second.owns_lock());
  }
  std::unique_lock alone(gate);
  std::shared_lock write(gate, std::try_to_lock);
  EXPECT_FALSE(write.owns_lock());
}

// A write is under way and the summary waits to hold the gate alone. Writes that arrive after it
// do not get in ahead of it, so once the one under way is done the summary is said. The gate is
// tried again and again as a stream of writes would: the time bound only keeps a gate that lets
// them in (std::shared_mutex on glibc) from hanging the test.
TEST(WriteGateTest, AWaitingSummaryGoesBeforeTheWritesThatArriveAfterIt) {
  WriteGate gate;
  gate.lock_shared();
  std::atomic<bool> said{false};
  std::thread summary([&] {
    std::unique_lock alone(gate);
    said = true;
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool writesGetIn = true;
  while (writesGetIn && std::chrono::steady_clock::now() < giveUp) {
    writesGetIn = gate.try_lock_shared();
    if (writesGetIn) gate.unlock_shared();
    std::this_thread::yield();
  }
  EXPECT_FALSE(writesGetIn) << "new writes still get in ahead of the waiting summary";
  EXPECT_FALSE(said);
  gate.unlock_shared();
  summary.join();
  EXPECT_TRUE(said);
  // Held alone no more: the writes go on.
  std::shared_lock write(gate, std::try_to_lock);
  EXPECT_TRUE(write.owns_lock());
}

}  // namespace
}  // namespace tuxia::batch
