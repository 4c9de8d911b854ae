#pragma once
// Pictures on disk by the save rule of 下载: the MD5 of the bytes + ".png", written whole or not
// at all (bytes that are no image never get here). A name that is already there, on disk or being
// written by another job, is "exists" and is not written again.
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
  std::set<std::string> claimed_;
};

// Makes the folder and its parents when missing; false, with the reason, when that fails.
bool MakeFolder(const std::string& path, std::string* error);

}  // namespace tuxia::batch
