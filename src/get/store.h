#pragma once
// Pictures on disk by the save rule of 下载: the MD5 of the bytes + ".png", written whole or not
// at all (bytes that are no image never get here). A name that is already there, on disk or being
// written by another job, is "exists" and is not written again. The archive of done materials
// sits beside it.
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/types.h"

namespace tuxia::get {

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

// The plain-text list of material addresses already saved or found present, one a line.
class Archive {
 public:
  // Reads the file when there is one; false, with the reason, when it cannot be read or made.
  bool Open(const std::string& path, std::string* error);
  [[nodiscard]] bool Holds(std::string_view address) const;
  // Appends the address as one whole line (nothing when no file was opened).
  void Add(std::string_view address);
  ~Archive();

 private:
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::unordered_set<std::string> addresses_;
};

// Makes the folder and its parents when missing; false, with the reason, when that fails.
bool MakeFolder(const std::string& path, std::string* error);

}  // namespace tuxia::get
