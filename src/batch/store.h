#pragma once
// Pictures on disk under the names a template makes of them, by default the save rule of 下载:
// the MD5 of the bytes + ".png". A picture is written whole or not at all (bytes that are no
// image never get here) and no file is ever overwritten: a name that holds the same bytes is
// "exists", a name that holds other bytes passes the picture on to the same name with " (2)",
// " (3)" ... before the extension, and a name that another job is writing is judged once that
// write is over, so that "exists" always means that the file is there. With records on,
// "<file name>.json" is written beside each picture saved, and beside a picture present that
// has none.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "batch/file_name.h"
#include "batch/roads.h"
#include "platform/types.h"
#include "window/controls.h"

namespace tuxia::batch {

enum class SaveOutcome { kSaved, kExists, kFailed };

struct Saved {
  SaveOutcome outcome = SaveOutcome::kFailed;
  std::string md5;
  std::string path;
  std::string failure;
  int error = 0;  // the errno of a failed write, or of a folder that could not be made
};

// How the pictures of one search are named and recorded.
struct Naming {
  NameTemplate name;
  std::string keyword;  // UTF-8
  RadioButton category = RadioButton::Element;
  bool writeInfo = false;
};

class PictureStore {
 public:
  // `folder` ends without "/" or is "."; it must exist.
  explicit PictureStore(std::string folder, Naming naming = {})
      : folder_(std::move(folder)), naming_(std::move(naming)) {}

  // The picture of `material`, whose bytes decode as an image (PictureFailure judged them).
  [[nodiscard]] Saved Save(const Material& material, const Picture& picture);

 private:
  // Claims the first of the picture's names that is free or holds its bytes; kSaved for a free
  // one, which the caller writes and then releases. Under a name that holds the digest, a file
  // of other bytes is a damaged copy and is claimed to be replaced.
  [[nodiscard]] SaveOutcome Claim(const PictureName& name, const Bytes& bytes, std::string* path);
  void Release(const std::string& path);
  [[nodiscard]] bool MakeFolderOnce(const std::string& path, std::string* error, int* errorNumber);
  // The record beside `path`; false, with errno set, when it cannot be written.
  [[nodiscard]] bool WriteRecord(const std::string& path, const Material& material,
                                 const Picture& picture, const std::string& md5) const;

  std::string folder_;
  Naming naming_;
  std::mutex mutex_;
  std::condition_variable written_;
  std::set<std::string> writing_;  // paths whose write is in progress
  std::set<std::string> folders_;  // made, or found there
};

// Whether a write that failed with `error` would fail for every later file in the folder too: no
// permission, a read-only file system, no space left, over the quota.
[[nodiscard]] bool FailsForEveryFile(int error);

// Makes the folder and its parents when missing; false, with the reason and (when asked) the
// errno, when that fails: ENOTDIR for a file in the folder's place.
bool MakeFolder(const std::string& path, std::string* error, int* errorNumber = nullptr);

}  // namespace tuxia::batch
