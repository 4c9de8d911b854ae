#pragma once
// Pictures on disk by the save rule of 下载: the MD5 of the bytes + ".png", written whole or not
// at all (bytes that are no image never get here). A name that is already on disk is "exists" and
// is not written again; a name that another job is writing waits for that write, and is "exists"
// once it is on disk or written anew when that write failed, so that "exists" always means that
// the file is there.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tuxia::batch {

enum class SaveOutcome { kSaved, kExists, kFailed };

struct Saved {
  SaveOutcome outcome = SaveOutcome::kFailed;
  std::string md5;
  std::string path;
  std::string failure;
  int error = 0;  // the errno of a failed write
};

class PictureStore {
 public:
  // `folder` ends without "/" or is "."; it must exist.
  explicit PictureStore(std::string folder) : folder_(std::move(folder)) {}

  // `picture` decodes as an image (PictureFailure judged it).
  [[nodiscard]] Saved Save(const Bytes& picture);

 private:
  std::string folder_;
  std::mutex mutex_;
  std::condition_variable written_;
  std::set<std::string> writing_;  // MD5s of the writes in progress
};

// Whether a write that failed with `error` would fail for every later file in the folder too: no
// permission, a read-only file system, no space left, over the quota.
[[nodiscard]] bool FailsForEveryFile(int error);

// Makes the folder and its parents when missing; false, with the reason, when that fails.
bool MakeFolder(const std::string& path, std::string* error);

}  // namespace tuxia::batch
