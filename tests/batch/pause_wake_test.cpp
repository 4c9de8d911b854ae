// Every thread that pauses under the batch's abandon switch wakes when it is thrown: threads held
// by the pacer's spacing or its byte cap, and roads that wait before another try, several of them
// at once, as a batch's jobs are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/pacing.h"
#include "platform/transfer_abandon.h"
#include "platform/transfer_watch.h"

namespace tuxia::batch {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kThreads = 5;

// What the pausing threads share; theirs as much as the test's, so that a thread left pausing
// after a failed check holds nothing of the test's.
struct Pausers {
  Pausers(double rate, double bytesPerSecond) : pacer(rate, bytesPerSecond) {}

  platform::AbandonSwitch abandon;
  Pacer pacer;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int ended = 0;
};

// A road whose one request the site answers with 429 and Retry-After: 600, or that fails.
void Answered(long status, long askedSeconds) {
  platform::NoteTransferStarting("http://site/material", platform::TransferKind::kPage);
  if (askedSeconds > 0) platform::NoteTransferAskedToWait(askedSeconds);
  platform::NoteTransferFinished(status);
}

RetryPolicy Patient() {
  RetryPolicy policy;
  policy.firstPause = hours(1);
  policy.maxWait = hours(2);
  return policy;
}

TEST(PauseWakeTest, ThrowingTheSwitchWakesEveryPausingThread) {
  const struct {
    const char* what;
    double rate;
    double bytesPerSecond;
    std::function<void(Pacer&)> pause;
  } cases[] = {
      // The first request goes at once; each other waits a further 1000 s.
      {"the pacer's spacing", 0.001, 0, [](Pacer& pacer) { pacer.Wait(); }},
      {"the byte cap", 0, 1, [](Pacer& pacer) { pacer.TakeBytes(1000); }},
      {"the wait a Retry-After asked for", 0, 0,
       [](Pacer& pacer) { RunRoad(Patient(), pacer, [] { Answered(429, 600); }); }},
      {"the back-off after a failure", 0, 0,
       [](Pacer& pacer) { RunRoad(Patient(), pacer, [] { Answered(0, 0); }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto pausers = std::make_shared<Pausers>(c.rate, c.bytesPerSecond);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([pausers, pause = c.pause] {
        platform::WatchAbandonSwitch(&pausers->abandon);
        {
          std::lock_guard lock(pausers->mutex);
          ++pausers->started;
        }
        pausers->changed.notify_all();
        pause(pausers->pacer);
        {
          std::lock_guard lock(pausers->mutex);
          ++pausers->ended;
        }
        pausers->changed.notify_all();
      });
    }
    std::unique_lock lock(pausers->mutex);
    pausers->changed.wait_for(lock, seconds(30), [&] { return pausers->started == kThreads; });
    lock.unlock();
    std::this_thread::sleep_for(milliseconds(300));  // each is in its pause by then
    lock.lock();
    EXPECT_LE(pausers->ended, 1) << "the threads did not pause";
    lock.unlock();

    pausers->abandon.Throw();
    lock.lock();
    // A generous net: a thread left pausing would wait for a quarter of an hour at least.
    const bool allEnded =
        pausers->changed.wait_for(lock, seconds(30), [&] { return pausers->ended == kThreads; });
    lock.unlock();
    EXPECT_TRUE(allEnded) << pausers->ended << " of " << kThreads << " threads woke";
    for (std::thread& thread : threads) {
      if (allEnded) {
        thread.join();
      } else {
        thread.detach();
      }
    }
  }
}

}  // namespace
}  // namespace tuxia::batch
