// Two jobs that save the same picture at once, as two materials of one listing may.
#include "batch/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <thread>

#include "local_servers.h"

namespace tuxia::batch {
namespace {

// "exists" is what lets a material into the archive: it must mean that the file is there, even
// while the job that got to it first is still writing it.
TEST(PictureStoreTest, ExistsOnlyOnceTheFileIsOnDisk) {
  test::TempDir dir;
  PictureStore store(dir.path());
  // Large enough that one write is still going when the other job asks for the name.
  constexpr std::size_t kBytes = std::size_t{32} << 20;
  for (std::uint8_t round = 0; round < 4; ++round) {
    const Bytes picture(kBytes, round);
    Saved saved[2];
    bool onDisk[2] = {false, false};
    std::latch start(2);
    std::thread jobs[2];
    for (int i = 0; i < 2; ++i) {
      jobs[i] = std::thread([&, i] {
        start.arrive_and_wait();
        saved[i] = store.Save(picture);
        std::error_code error;
        onDisk[i] = std::filesystem::file_size(saved[i].path, error) == kBytes;
      });
    }
    for (std::thread& job : jobs) job.join();
    EXPECT_NE(saved[0].outcome, saved[1].outcome) << int(round);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NE(saved[i].outcome, SaveOutcome::kFailed) << saved[i].failure;
      EXPECT_TRUE(onDisk[i]) << "round " << int(round) << ": "
                             << (saved[i].outcome == SaveOutcome::kExists ? "exists" : "saved")
                             << " before the file was whole";
    }
  }
}

TEST(PictureStoreTest, AFailedWriteSaysTheSystemsReasonAndWhetherItWouldRepeat) {
  test::TempDir dir;
  PictureStore store(dir.File("missing"));
  const Saved saved = store.Save(Bytes{1, 2, 3});
  EXPECT_EQ(saved.outcome, SaveOutcome::kFailed);
  EXPECT_EQ(saved.error, ENOENT);
  EXPECT_EQ(saved.failure,
            "cannot write into " + dir.File("missing") + ": No such file or directory");
  const struct {
    int error;
    bool repeats;
  } cases[] = {{EACCES, true}, {EPERM, true},   {EROFS, true},   {ENOSPC, true},
               {EDQUOT, true}, {ENOENT, false}, {EISDIR, false}, {EIO, false}};
  for (const auto& c : cases) EXPECT_EQ(FailsForEveryFile(c.error), c.repeats) << c.error;
}

}  // namespace
}  // namespace tuxia::batch
