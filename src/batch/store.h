#pragma once
// Pictures on disk under the names a template makes of them, by default the save rule of 下载:
// the MD5 of the bytes + ".png". A picture is written whole or not at all (bytes that are no
// image never get here) and no file is overwritten but a damaged copy: a name that holds the
// same bytes is "exists", a name that holds anything else passes the picture on to the same name
// with " (2)", " (3)" ... before the extension. A written picture takes its name in one step and
// only where nothing is, so that jobs and runs that save into one folder at once never share a
// name, and "exists" always means that the whole file is there. Under a name that holds the
// picture's digest, a regular file of other bytes is a damaged copy, and is replaced. With
// records on, "<file name>.json" is written beside each picture saved, over an earlier record
// only, and beside a picture present that has none.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "batch/file_name.h"
#include "batch/roads.h"
#include "platform/types.h"
#include "preview/save.h"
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
  // What the store learnt of the names of one stem ("x.png", "x (2).png" ...), so that a save
  // under a name that many pictures share looks at few of them: every count below `next` is
  // taken, and the regular files among them are listed by size, with their digest when known.
  struct Note {
    struct File {
      int count = 0;
      std::string md5;  // empty when not known
    };
    int next = 1;
    std::multimap<std::uint64_t, File> files;
  };

  // Puts the picture under the first of its names that is free or holds its bytes: kSaved or
  // kExists with the path, or kFailed with the errno.
  [[nodiscard]] SaveOutcome Claim(const PictureName& name, const Bytes& bytes,
                                  const std::string& md5, std::string* path, int* error);
  // Replaces the damaged copy at `path` with the picture written in `file`; nothing when `path`
  // holds no longer a regular file of other bytes and must be looked at again.
  [[nodiscard]] std::optional<SaveOutcome> ReplaceDamaged(const std::string& path,
                                                          const Bytes& bytes, NewFile& file,
                                                          int* error);
  // Notes what count `count` of `stem` holds; a stem gets a note once its first name is taken
  // by something other than the picture.
  void Remember(const std::string& stem, int count, const Occupant& held, const std::string& md5);
  // Whether a record may go beside a picture named `path`: nothing, or an earlier record, there.
  [[nodiscard]] bool RecordFits(const std::string& path) const;
  [[nodiscard]] bool MakeFolderOnce(const std::string& path, std::string* error, int* errorNumber);
  // The record beside `path`, over an earlier record when `replace`, else only where nothing
  // is; false, with errno set, when it cannot be written.
  [[nodiscard]] bool WriteRecord(const std::string& path, const Material& material,
                                 const Picture& picture, const std::string& md5,
                                 bool replace) const;

  std::string folder_;
  Naming naming_;
  std::mutex mutex_;
  std::map<std::string, Note> notes_;  // by the path of the stem's first name
  std::set<std::string> folders_;      // made, or found there
  std::mutex replacing_;               // held while a damaged copy is looked at and replaced
};

// Whether a write that failed with `error` would fail for every later file in the folder too: no
// permission, a read-only file system, no space left, over the quota.
[[nodiscard]] bool FailsForEveryFile(int error);

// Makes the folder and its parents when missing; false, with the reason and (when asked) the
// errno, when that fails: ENOTDIR for a file in the folder's place.
bool MakeFolder(const std::string& path, std::string* error, int* errorNumber = nullptr);

}  // namespace tuxia::batch
