// The pool that keeps the handles of ended requests for the next ones.
#include "platform/http_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tuxia::platform {
namespace {

TEST(HttpPool, KeepsFourIdleSlotsAndHandsTheirHandlesOutAgain) {
  HttpPool pool;
  std::vector<HttpSlot> slots(5);
  std::vector<CURL*> given;
  for (HttpSlot& slot : slots) {
    slot = pool.Take();
    ASSERT_NE(slot.easy, nullptr);
    ASSERT_NE(slot.multi, nullptr);
    given.push_back(slot.easy);
  }
  for (HttpSlot& slot : slots) pool.Give(std::move(slot));
  // The fifth was one too many to keep; the four kept come back, then a new slot.
  for (HttpSlot& slot : slots) slot = pool.Take();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(std::find(given.begin(), given.begin() + 4, slots[i].easy), given.begin() + 4) << i;
  }
  EXPECT_EQ(std::find(given.begin(), given.begin() + 4, slots[4].easy), given.begin() + 4);
  for (HttpSlot& slot : slots) pool.Give(std::move(slot));
}

TEST(HttpPool, ASlotComesBackEmptyWithItsBufferKeptUnlessHuge) {
  HttpPool pool;
  HttpSlot slot = pool.Take();
  slot.pending.assign(1000, 'x');
  pool.Give(std::move(slot));
  slot = pool.Take();
  EXPECT_TRUE(slot.pending.empty());
  EXPECT_GE(slot.pending.capacity(), 1000u);
  slot.pending.assign(std::size_t{2} << 20, 'x');
  pool.Give(std::move(slot));
  slot = pool.Take();
  EXPECT_TRUE(slot.pending.empty());
  EXPECT_LT(slot.pending.capacity(), std::size_t{1} << 20);
  pool.Give(std::move(slot));
}

TEST(HttpPool, ASlotWithoutHandlesIsNotKept) {
  HttpPool pool;
  pool.Give(HttpSlot{nullptr, curl_multi_init(), {}});
  HttpSlot slot = pool.Take();
  EXPECT_NE(slot.easy, nullptr);
  EXPECT_NE(slot.multi, nullptr);
  pool.Give(std::move(slot));
}

}  // namespace
}  // namespace tuxia::platform
