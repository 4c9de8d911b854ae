// The memory budget of a batch's jobs: room taken and given back, and who gives way when no one
// else would.
#include "batch/memory_budget.h"

#include <gtest/gtest.h>

#include <thread>

namespace tuxia::batch {
namespace {

TEST(MemoryBudgetTest, ClaimsTakeRoomAndGiveItBack) {
  MemoryBudget budget(100);
  {
    MemoryClaim claim(budget);
    EXPECT_TRUE(claim.Grow(60));
    EXPECT_TRUE(claim.Grow(40));
    EXPECT_EQ(budget.Used(), 100u);
    claim.Release(30);
    EXPECT_EQ(claim.Held(), 70u);
    claim.Keep(20);
    EXPECT_EQ(budget.Used(), 20u);
    claim.Keep(50);  // never more than it holds
    EXPECT_EQ(claim.Held(), 20u);
    MemoryClaim moved = std::move(claim);
    EXPECT_EQ(moved.Held(), 20u);
    EXPECT_EQ(budget.Used(), 20u);
  }
  EXPECT_EQ(budget.Used(), 0u);
}

// What cannot fit even in the whole budget is refused at once, not waited for.
TEST(MemoryBudgetTest, MoreThanTheBudgetIsRefusedAtOnce) {
  MemoryBudget budget(100);
  MemoryClaim other(budget);
  ASSERT_TRUE(other.Grow(90));
  MemoryClaim claim(budget);
  ASSERT_TRUE(claim.Grow(10));
  EXPECT_FALSE(claim.Grow(91));
  EXPECT_EQ(claim.Refused(), Refusal::kTooLarge);
  EXPECT_EQ(claim.Held(), 10u);
  EXPECT_EQ(budget.Used(), 100u);
}

// A claim waits for one that will give back (a picture that waits for its write).
TEST(MemoryBudgetTest, AClaimWaitsForRoomThatWillComeBack) {
  MemoryBudget budget(100);
  auto picture = std::make_unique<MemoryClaim>(budget);
  ASSERT_TRUE(picture->Grow(70));
  MemoryClaim body(budget);
  ASSERT_TRUE(body.Grow(10));
  bool grown = false;
  std::thread job([&] { grown = body.Grow(50); });
  picture.reset();
  job.join();
  EXPECT_TRUE(grown);
  EXPECT_EQ(budget.Used(), 60u);
}

// Every claim that holds bytes waits for more: none would ever give any back, so one of them
// gives way (its transfer fails and its bytes go), and the others go on with the room it leaves.
TEST(MemoryBudgetTest, WhenEveryHolderWaitsOneGivesWay) {
  for (const int jobs : {2, 3, 8}) {
    MemoryBudget budget(100);
    const std::size_t share = 100 / jobs;
    std::vector<MemoryClaim> claims;
    for (int i = 0; i < jobs; ++i) {
      claims.emplace_back(budget);
      ASSERT_TRUE(claims.back().Grow(share));
    }
    std::vector<char> grown(jobs, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < jobs; ++i) {
      threads.emplace_back([&, i] {
        grown[i] = claims[i].Grow(share) ? 1 : 0;
        // Given way or grown, the job ends and its memory goes.
        claims[i].Release(claims[i].Held());
      });
    }
    for (std::thread& thread : threads) thread.join();
    const auto given = std::count(grown.begin(), grown.end(), 0);
    EXPECT_GE(given, 1) << jobs;
    EXPECT_LT(given, jobs) << jobs;
    if (jobs == 2) {
      EXPECT_EQ(given, 1);
    }
    EXPECT_EQ(budget.Used(), 0u);
  }
}

// Giving way is no failure: the claim that gave way gives back what it held, waits until the
// others have made room for all it wanted, and then gets it.
TEST(MemoryBudgetTest, AClaimThatGaveWayGetsAllItWantedOnceTheOthersAreDone) {
  for (const int jobs : {2, 3, 8}) {
    MemoryBudget budget(100);
    const std::size_t share = 100 / jobs;
    std::vector<MemoryClaim> claims;
    for (int i = 0; i < jobs; ++i) {
      claims.emplace_back(budget);
      ASSERT_TRUE(claims.back().Grow(share));
    }
    std::vector<char> gaveWay(jobs, 0);
    std::vector<char> grown(jobs, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < jobs; ++i) {
      threads.emplace_back([&, i] {
        MemoryClaim& claim = claims[i];
        bool got = claim.Grow(share);
        if (!got) {
          gaveWay[i] = 1;
          EXPECT_EQ(claim.Refused(), Refusal::kGaveWay);
          claim.AwaitRoom();
          EXPECT_EQ(claim.Held(), 0u);
          // Its road begins again and takes all it wanted at once.
          got = claim.Grow(2 * share);
        }
        grown[i] = got && claim.Held() == 2 * share ? 1 : 0;
        claim.Release(claim.Held());
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_GE(std::count(gaveWay.begin(), gaveWay.end(), 1), 1) << jobs;
    EXPECT_EQ(std::count(grown.begin(), grown.end(), 1), jobs) << jobs;
    EXPECT_EQ(budget.Used(), 0u);
  }
}

}  // namespace
}  // namespace tuxia::batch
