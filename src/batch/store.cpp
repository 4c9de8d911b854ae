#include "batch/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "preview/save.h"

namespace tuxia::batch {

Saved PictureStore::Save(const Bytes& picture) {
  Saved saved;
  saved.md5 = Md5Hex(picture);
  if (saved.md5.empty()) {
    saved.failure = "no MD5";
    return saved;
  }
  saved.path = folder_ + "/" + saved.md5 + ".png";
  {
    std::lock_guard lock(mutex_);
    struct stat info {};
    if (claimed_.contains(saved.md5) || lstat(saved.path.c_str(), &info) == 0) {
      saved.outcome = SaveOutcome::kExists;
      return saved;
    }
    claimed_.insert(saved.md5);
  }
  if (WriteFileBytes(saved.path, {picture})) {
    saved.outcome = SaveOutcome::kSaved;
    return saved;
  }
  saved.failure = "cannot write " + saved.path;
  std::lock_guard lock(mutex_);
  claimed_.erase(saved.md5);
  return saved;
}

bool MakeFolder(const std::string& path, std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(path, code);
  if (std::filesystem::is_directory(path, code)) return true;
  *error = "cannot make the folder " + path + (code ? ": " + code.message() : std::string());
  return false;
}

}  // namespace tuxia::batch
