// When a failed road is tried again and after what pause: the wait a 429 or 503 asked for, up to
// the longest wait, else a back-off drawn below a ceiling that doubles; and the spacing that a
// rate of requests or bytes comes to.
#include "batch/pacing.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tuxia::batch {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(BackOffTest, CeilingDoublesUpToTheLongestWait) {
  const struct {
    Clock::duration first;
    Clock::duration maxWait;
    int attempt;
    Clock::duration ceiling;
  } cases[] = {
      {milliseconds(500), seconds(300), 0, milliseconds(500)},
      {milliseconds(500), seconds(300), 1, seconds(1)},
      {milliseconds(500), seconds(300), 3, seconds(4)},
      {milliseconds(500), seconds(300), 9, seconds(256)},
      {milliseconds(500), seconds(300), 10, seconds(300)},
      {milliseconds(500), seconds(300), 100, seconds(300)},  // no overflow on the way
      {milliseconds(500), seconds(0), 2, seconds(0)},
  };
  for (const auto& c : cases) {
    RetryPolicy policy;
    policy.firstPause = c.first;
    policy.maxWait = c.maxWait;
    EXPECT_EQ(BackOffCeiling(policy, c.attempt), c.ceiling) << c.attempt;
  }
}

// Full jitter: anywhere from nothing to the ceiling, evenly, so pauses that began together
// scatter.
TEST(BackOffTest, JitterSpreadsOverTheWholeRange) {
  const Clock::duration ceiling = seconds(4);
  std::set<Clock::rep> drawn;
  Clock::duration least = ceiling;
  Clock::duration most{};
  for (int i = 0; i < 2000; ++i) {
    const Clock::duration pause = Jittered(ceiling);
    ASSERT_GE(pause, Clock::duration::zero());
    ASSERT_LE(pause, ceiling);
    least = std::min(least, pause);
    most = std::max(most, pause);
    drawn.insert(pause.count());
  }
  EXPECT_LT(least, ceiling / 20);
  EXPECT_GT(most, ceiling * 19 / 20);
  EXPECT_GT(drawn.size(), 1900u);
  EXPECT_EQ(Jittered(Clock::duration::zero()), Clock::duration::zero());
}

RequestRecord Answer(long status, int askedSeconds = 0) {
  return {"http://site/x", platform::TransferKind::kPage, status, seconds(askedSeconds)};
}

TEST(AfterTryTest, WaitsWhatTheSiteAskedOrBacksOff) {
  const struct {
    std::vector<RequestRecord> requests;
    int attempt;
    bool again;
    Clock::duration pause;  // exact for an asked wait; else the ceiling of the back-off
    std::string why;
    std::string failure;
  } cases[] = {
      {{Answer(200)}, 0, false, {}, "", ""},
      {{Answer(404)}, 0, false, {}, "", "HTTP 404"},
      {{Answer(200), Answer(503)}, 0, true, milliseconds(500), "HTTP 503", "HTTP 503"},
      {{Answer(0)}, 1, true, seconds(1), "transport error", "transport error"},
      {{Answer(429)}, 2, false, {}, "", "HTTP 429"},  // the retries are spent
      {{Answer(429, 30)}, 0, true, seconds(30), "the site asked", "HTTP 429"},
      {{Answer(503, 7)}, 1, true, seconds(7), "the site asked", "HTTP 503"},
      // Only 429 and 503 say when to come back.
      {{Answer(500, 30)}, 0, true, milliseconds(500), "HTTP 500", "HTTP 500"},
      {{Answer(429, 5), Answer(503, 9)}, 0, true, seconds(9), "the site asked", "HTTP 429"},
      {{Answer(429, 300)}, 0, true, seconds(300), "the site asked", "HTTP 429"},
      {{Answer(404), Answer(429, 301)},
       0,
       false,
       {},
       "",
       "HTTP 429: the site asked to wait 301 s, longer than allowed"},
  };
  RetryPolicy policy;  // two retries, half a second first, 300 s at most
  for (const auto& c : cases) {
    std::vector<RequestRecord> requests = c.requests;
    const NextTry next = AfterTry(policy, requests, c.attempt);
    EXPECT_EQ(next.again, c.again) << c.failure;
    EXPECT_EQ(next.why, c.why) << c.failure;
    if (c.why == "the site asked" || !c.again) {
      EXPECT_EQ(next.pause, c.pause) << c.failure;
    } else {
      EXPECT_LE(next.pause, c.pause) << c.failure;
    }
    EXPECT_EQ(FirstFailure(requests), c.failure);
  }
}

// Units at a rate as clock time, never longer than a day: no rate is so small that its time
// overflows the clock's ticks.
TEST(TimeAtTest, RatesAsClockTimeUpToADay) {
  const struct {
    double units;
    double perSecond;
    Clock::duration time;
  } cases[] = {
      {1, 40, milliseconds(25)},
      {1, 0.5, seconds(2)},
      {16384, 1, seconds(16384)},
      {1, 1.0 / 86400, kLongestSpacing},
      {1, 1.0 / 86401, kLongestSpacing},
      {1, 1e-10, kLongestSpacing},  // 1e10 s: more nanoseconds than 64 bits hold
      {1, 5e-324, kLongestSpacing},
      {1e30, 1, kLongestSpacing},
      {0, 1, Clock::duration::zero()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeAt(c.units, c.perSecond), c.time) << c.units << " at " << c.perSecond;
  }
}

// A tiny rate still spaces the requests: the second one waits (here until its abandon switch is
// thrown) rather than go at once.
TEST(PacerTest, ATinyRateStillSpacesRequests) {
  Pacer pacer(1e-10);
  platform::AbandonSwitch abandon;
  std::promise<void> secondWent;
  std::thread requests([&] {
    platform::WatchAbandonSwitch(&abandon);
    pacer.Wait();
    pacer.Wait();
    secondWent.set_value();
  });
  std::future<void> went = secondWent.get_future();
  EXPECT_EQ(went.wait_for(milliseconds(300)), std::future_status::timeout)
      << "the second request went at once";
  abandon.Throw();
  requests.join();
}

}  // namespace
}  // namespace tuxia::batch
