#include "batch/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "batch/picture_format.h"
#include "batch/picture_info.h"
#include "preview/save.h"
#include "text/codepage.h"

namespace tuxia::batch {
namespace {

bool Present(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  return folder + "/" + relative;
}

// A write into `folder` that failed with `error`. The folder rather than the file: one reason for
// every file that fails alike.
Saved Failed(Saved saved, std::string_view what, const std::string& folder, int error) {
  saved.outcome = SaveOutcome::kFailed;
  saved.error = error;
  saved.failure =
      "cannot write " + std::string(what) + "into " + folder + ": " + std::strerror(error);
  return saved;
}

}  // namespace

Saved PictureStore::Save(const Material& material, const Picture& picture) {
  Saved saved;
  saved.md5 = Md5Hex(picture.bytes);
  if (saved.md5.empty()) {
    saved.failure = "no MD5";
    return saved;
  }
  NameFields fields;
  fields.md5 = saved.md5;
  fields.ext = FormatOf(picture.bytes).extension;
  fields.id = MaterialNumber(material.row[kPageColumn]);
  fields.title = GbkToUtf8(material.row[kTitleColumn]);
  fields.keyword = naming_.keyword;
  fields.category = CategoryName(naming_.category);
  fields.page = material.page;
  fields.row = GbkToUtf8(material.row[kNumberColumn]);
  const PictureName name = naming_.name.Render(fields);
  const std::string folder = name.folder.empty() ? folder_ : JoinPath(folder_, name.folder);
  if (!name.folder.empty() && !MakeFolderOnce(folder, &saved.failure, &saved.error)) return saved;
  saved.outcome = Claim(name, picture.bytes, &saved.path);
  if (saved.outcome == SaveOutcome::kSaved) {
    const bool written = WriteFileBytes(saved.path, {picture.bytes});
    const int error = errno;
    Release(saved.path);
    if (!written) return Failed(std::move(saved), "", folder, error);
  }
  // A record is written for a picture present only when it has none: it may be another
  // material's, with the same picture under the same name.
  const bool record =
      naming_.writeInfo && (saved.outcome == SaveOutcome::kSaved || !Present(saved.path + ".json"));
  if (record && !WriteRecord(saved.path, material, picture, saved.md5)) {
    return Failed(std::move(saved), "the record ", folder, errno);
  }
  return saved;
}

SaveOutcome PictureStore::Claim(const PictureName& name, const Bytes& bytes, std::string* path) {
  for (int count = 1;; ++count) {
    *path = JoinPath(folder_, name.Path(count));
    {
      std::unique_lock lock(mutex_);
      written_.wait(lock, [&] { return !writing_.contains(*path); });
      if (!Present(*path)) {
        writing_.insert(*path);
        return SaveOutcome::kSaved;
      }
    }
    // Read outside the lock: a file there is never written again, but for a damaged copy.
    if (FileHoldsBytes(*path, bytes)) return SaveOutcome::kExists;
    // A name that holds the digest names these bytes alone: the file under it is a damaged or
    // edited copy, and is replaced, as 下载 replaces it.
    if (count == 1 && naming_.name.NamesByDigest()) {
      std::lock_guard lock(mutex_);
      if (!writing_.contains(*path)) {
        writing_.insert(*path);
        return SaveOutcome::kSaved;
      }
      --count;  // another job replaces it now: wait for its write and look again
    }
  }
}

void PictureStore::Release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    writing_.erase(path);
  }
  written_.notify_all();
}

bool PictureStore::MakeFolderOnce(const std::string& path, std::string* error, int* errorNumber) {
  {
    std::lock_guard lock(mutex_);
    if (folders_.contains(path)) return true;
  }
  if (!MakeFolder(path, error, errorNumber)) return false;
  std::lock_guard lock(mutex_);
  folders_.insert(path);
  return true;
}

bool PictureStore::WriteRecord(const std::string& path, const Material& material,
                               const Picture& picture, const std::string& md5) const {
  PictureInfo info;
  info.keyword = naming_.keyword;
  info.category = CategoryName(naming_.category);
  info.page = material.page;
  info.row = GbkToUtf8(material.row[kNumberColumn]);
  info.title = GbkToUtf8(material.row[kTitleColumn]);
  info.material = GbkToUtf8(material.row[kPageColumn]);
  info.picture = GbkToUtf8(picture.address);
  info.md5 = md5;
  info.bytes = picture.bytes.size();
  info.width = picture.size.width;
  info.height = picture.size.height;
  info.contentType = FormatOf(picture.bytes).contentType;
  info.fetched = picture.fetched;
  const std::string text = InfoRecordText(info);
  return WriteFileBytes(path + ".json",
                        {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}});
}

bool FailsForEveryFile(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

bool MakeFolder(const std::string& path, std::string* error, int* errorNumber) {
  const auto fail = [&](std::string reason, int number) {
    *error = std::move(reason);
    if (errorNumber) *errorNumber = number;
    return false;
  };
  std::error_code code;
  if (std::filesystem::exists(path, code) && !std::filesystem::is_directory(path, code)) {
    return fail("cannot save into " + path + ": it is a file, not a folder", ENOTDIR);
  }
  std::filesystem::create_directories(path, code);
  // The reason is the system's own, so that a caller can tell one that holds for every folder.
  const int number = code ? code.value() : errno;
  if (std::filesystem::is_directory(path, code)) return true;
  return fail("cannot make the folder " + path + ": " + std::strerror(number), number);
}

}  // namespace tuxia::batch
