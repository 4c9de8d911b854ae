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
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return !writing_.contains(saved.md5); });
    struct stat info {};
    if (lstat(saved.path.c_str(), &info) == 0) {
      saved.outcome = SaveOutcome::kExists;
      return saved;
    }
    writing_.insert(saved.md5);
  }
  const bool written = WriteFileBytes(saved.path, {picture});
  const int error = errno;
  {
    std::lock_guard lock(mutex_);
    writing_.erase(saved.md5);
  }
  written_.notify_all();
  if (written) {
    saved.outcome = SaveOutcome::kSaved;
    return saved;
  }
  saved.error = error;
  // The folder rather than the file: one reason for every file that fails alike.
  saved.failure = "cannot write into " + folder_ + ": " + std::strerror(error);
  return saved;
}

bool FailsForEveryFile(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

bool MakeFolder(const std::string& path, std::string* error) {
  std::error_code code;
  if (std::filesystem::exists(path, code) && !std::filesystem::is_directory(path, code)) {
    *error = "cannot save into " + path + ": it is a file, not a folder";
    return false;
  }
  std::filesystem::create_directories(path, code);
  if (std::filesystem::is_directory(path, code)) return true;
  *error = "cannot make the folder " + path + (code ? ": " + code.message() : std::string());
  return false;
}

}  // namespace tuxia::batch
