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
#include "library/library.h"
#include "platform/types.h"
#include "preview/save.h"
#include "window/controls.h"

namespace tuxia::batch {

enum class SaveOutcome {
  kSaved,
  kExists,
  kFailed,
  kCopied,     // placed from the library's copy, as a copy or a hard link
  kInLibrary,  // the library holds it elsewhere; nothing placed
};

struct Saved {
  SaveOutcome outcome = SaveOutcome::kFailed;
  std::string md5;
  std::string path;
  std::string failure;
  int error = 0;  // the errno of a failed write, or of a folder that could not be made
  // For the user, once a process: the library could not record the picture saved.
  std::string unrecorded;
};

// What becomes of a material whose picture the library holds intact at another path.
enum class Duplicates {
  kCopy,      // a copy under its own name (a reflink where the file system makes one)
  kLink,      // a hard link under its own name; a copy where no link can be made
  kSkip,      // nothing placed
  kDownload,  // fetched as any other
};

// How the pictures of one search are named and recorded.
struct Naming {
  NameTemplate name;
  std::string keyword;  // UTF-8
  RadioButton category = RadioButton::Element;
  bool writeInfo = false;
  // Every picture saved or present gets its record here; null keeps the library out.
  library::Library* library = nullptr;
  std::string host;  // the site's, for the records
  Duplicates duplicates = Duplicates::kCopy;
};

// A picture that the library holds intact, found before any request for its material.
struct LibraryCopy {
  library::Record record;
  Bytes bytes;  // empty for Duplicates::kSkip
};

class PictureStore {
 public:
  // `folder` ends without "/" or is "."; it must exist.
  explicit PictureStore(std::string folder, Naming naming = {})
      : folder_(std::move(folder)), naming_(std::move(naming)) {}

  // The picture of `material`, whose bytes decode as an image (FetchPicture decoded them).
  [[nodiscard]] Saved Save(const Material& material, const Picture& picture);
  // The library's intact copy of the picture of `material` when the duplicates rule takes it
  // from there, with its bytes read (but for kSkip); nothing when the material is to be fetched.
  [[nodiscard]] std::optional<LibraryCopy> FromLibrary(const Material& material) const;
  // Places `copy` under the material's name by the duplicates rule, as Save would place it.
  [[nodiscard]] Saved Place(const Material& material, const LibraryCopy& copy);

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
  // The library's file of the bytes that a copy or a link is made of.
  struct Origin {
    std::string path;
    int fd = -1;  // open for reading
    bool link = false;
  };

  // With an `origin`, the name is taken by a hard link to it when asked, else (and where no
  // link can be made) by a copy, a reflink where the file system makes one.
  [[nodiscard]] SaveOutcome Claim(const PictureName& name, const Bytes& bytes,
                                  const std::string& md5, std::string* path, int* error,
                                  const Origin* origin = nullptr);
  [[nodiscard]] PictureName NameOf(const Material& material, const std::string& md5,
                                   std::string_view extension) const;
  // The picture named and put in place; `origin` as for Claim.
  [[nodiscard]] Saved Put(const Material& material, const Picture& picture, const std::string& md5,
                          const Origin* origin);
  // The library's record of the picture at `saved.path`; a failure is noted in `saved`.
  void Record(const Material& material, const Picture& picture, Saved& saved) const;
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
