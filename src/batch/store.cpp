/*
 * Places fetched pictures in the output folder under names rendered from the material, the
 * picture's MD5 digest and its detected format, with a JSON record beside each when
 * naming_.writeInfo is set. Save and Place both go through Put, which makes any subfolder, lets
 * Claim choose a numbered name and writes the record; Record then adds the placement to the
 * library. Claim shares notes_ with other threads under mutex_, so jobs saving into one stem skip
 * names already seen, while a name found taken on creation (EEXIST) by another job or process is
 * looked at again.
 */
#include "batch/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "batch/picture_format.h"
#include "batch/picture_info.h"
#include "text/codepage.h"

namespace tuxia::batch {
namespace {

bool Present(const std::string& path) {
  // lstat does not follow a link, so a link, even a dangling one, counts as present.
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
  // With `what` empty this reads "cannot write into <folder>: <reason>"; the record's caller
  // passes "the record " with its trailing space.
  saved.failure =
      "cannot write " + std::string(what) + "into " + folder + ": " + std::strerror(error);
  return saved;
}

// Whether `path` is a regular file holding a record as WriteRecord writes them; never follows a
// link nor waits on a FIFO.
bool HoldsRecord(const std::string& path) {
  // A regular file over 1 MiB is left unread and so judged no record, as are links, FIFOs and
  // files that do not open.
  constexpr std::size_t kLongestRecord = 1 << 20;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  std::string text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kLongestRecord) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t got = read(fd, text.data() + at, text.size() - at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    text.resize(at);
  }
  close(fd);
  return IsInfoRecordText(text);
}

// The bytes of the file at `path` when they are those of `md5`.
bool ReadPicture(const std::string& path, const std::string& md5, Bytes* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // A failed read, or a file edited since the library checked it, shows as a digest mismatch, so
  // the copy is not used.
  return !file.bad() && Md5Hex(*bytes) == md5;
}

bool Placed(SaveOutcome outcome) {
  // kInLibrary and kFailed put nothing under the material's name, so Record adds no library entry
  // for them.
  return outcome == SaveOutcome::kSaved || outcome == SaveOutcome::kExists ||
         outcome == SaveOutcome::kCopied;
}

}  // namespace

Saved PictureStore::Save(const Material& material, const Picture& picture) {
  const std::string md5 = Md5Hex(picture.bytes);
  // Without a digest nothing is named or recorded; the result keeps its default outcome.
  if (md5.empty()) {
    Saved saved;
    saved.failure = "no MD5";
    return saved;
  }
  Saved saved = Put(material, picture, md5, nullptr);
  Record(material, picture, saved);
  return saved;
}

std::optional<LibraryCopy> PictureStore::FromLibrary(const Material& material) const {
  if (naming_.library == nullptr || naming_.duplicates == Duplicates::kDownload) return {};
  // The library knows a material by its page address in UTF-8; with an empty one there is nothing
  // to look up.
  const std::string materials[] = {GbkToUtf8(material.row[kPageColumn])};
  if (materials[0].empty()) return {};
  const auto records = naming_.library->OfMaterials(materials);
  if (!records.ok()) return {};
  std::set<std::string> asked;
  for (const library::Record& record : records.value) {
    if (!asked.insert(record.md5).second) continue;
    auto intact = naming_.library->IntactCopy(record.md5);
    if (!intact.ok() || !intact.value) continue;
    LibraryCopy copy{std::move(*intact.value), {}};
    // kSkip needs only the record; the other modes read the bytes now and check the digest again.
    if (naming_.duplicates == Duplicates::kSkip) return copy;
    // Changed since it was found intact: the material is fetched instead.
    if (ReadPicture(copy.record.path, copy.record.md5, &copy.bytes)) return copy;
  }
  return {};
}

Saved PictureStore::Place(const Material& material, const LibraryCopy& copy) {
  const library::Record& record = copy.record;
  if (naming_.duplicates == Duplicates::kSkip) {
    Saved saved;
    saved.md5 = record.md5;
    saved.path = record.path;
    // The picture under the material's own name is present, not elsewhere.
    const std::string own = JoinPath(folder_, NameOf(material, record.md5, record.format).Path(1));
    // The digest of the file under the material's first name decides: this picture there gives
    // kExists with that path, anything else kInLibrary with the library's path.
    const bool here = library::FileMd5(own) == record.md5;
    if (here) saved.path = own;
    saved.outcome = here ? SaveOutcome::kExists : SaveOutcome::kInLibrary;
    return saved;
  }
  Picture picture;
  picture.bytes = copy.bytes;
  picture.address = Utf8ToGbk(record.picture);
  picture.size = {record.width, record.height};
  picture.fetched = record.saved;
  // The library's file is opened for NewFile::CloneFrom; a failed open leaves fd below 0 and Claim
  // does not clone. With kLink, Claim tries a hard link to that path first.
  Origin origin{record.path, open(record.path.c_str(), O_RDONLY | O_CLOEXEC),
                naming_.duplicates == Duplicates::kLink};
  Saved saved = Put(material, picture, record.md5, &origin);
  if (origin.fd >= 0) close(origin.fd);
  // Claim's kSaved becomes kCopied only after Put, so the record beside the copy was still written
  // with replace, over any older one.
  if (saved.outcome == SaveOutcome::kSaved) saved.outcome = SaveOutcome::kCopied;
  Record(material, picture, saved);
  return saved;
}

void PictureStore::Record(const Material& material, const Picture& picture, Saved& saved) const {
  if (naming_.library == nullptr || !Placed(saved.outcome)) return;
  library::Record record;
  record.md5 = saved.md5;
  record.bytes = static_cast<std::int64_t>(picture.bytes.size());
  record.format = FormatOf(picture.bytes).extension;
  record.width = picture.size.width;
  record.height = picture.size.height;
  std::error_code code;
  record.path = std::filesystem::absolute(saved.path, code).lexically_normal().string();
  record.material = GbkToUtf8(material.row[kPageColumn]);
  record.title = GbkToUtf8(material.row[kTitleColumn]);
  record.keyword = naming_.keyword;
  record.category = CategoryName(naming_.category);
  record.host = naming_.host;
  record.picture = GbkToUtf8(picture.address);
  record.saved = std::chrono::system_clock::now();
  const std::string path = record.path;
  const library::Answer<bool> added = naming_.library->Add(
      std::move(record), saved.outcome == SaveOutcome::kExists ? library::Placing::kFoundThere
                                                               : library::Placing::kWritten);
  if (!added.ok() && library::FirstMissingRecord()) {
    saved.unrecorded = "the library could not record " + path + ": " + added.error;
  }
}

PictureName PictureStore::NameOf(const Material& material, const std::string& md5,
                                 std::string_view extension) const {
  NameFields fields;
  fields.md5 = md5;
  fields.ext = extension;
  // The id comes from the page address; title and row go through GbkToUtf8, as the listing holds
  // them in GBK.
  fields.id = MaterialNumber(material.row[kPageColumn]);
  fields.title = GbkToUtf8(material.row[kTitleColumn]);
  fields.keyword = naming_.keyword;
  fields.category = CategoryName(naming_.category);
  fields.page = material.page;
  fields.row = GbkToUtf8(material.row[kNumberColumn]);
  return naming_.name.Render(fields);
}

Saved PictureStore::Put(const Material& material, const Picture& picture, const std::string& md5,
                        const Origin* origin) {
  Saved saved;
  saved.md5 = md5;
  const PictureName name = NameOf(material, md5, FormatOf(picture.bytes).extension);
  const std::string folder = name.folder.empty() ? folder_ : JoinPath(folder_, name.folder);
  if (!name.folder.empty() && !MakeFolderOnce(folder, &saved.failure, &saved.error)) return saved;
  int error = 0;
  saved.outcome = Claim(name, picture.bytes, saved.md5, &saved.path, &error, origin);
  if (saved.outcome == SaveOutcome::kFailed) return Failed(std::move(saved), "", folder, error);
  // The saver's record goes over any earlier one, which may be that of a job that found the
  // picture a moment ago; a picture present gets a record only where it has none, since it may
  // be another material's, with the same picture under the same name.
  if (naming_.writeInfo && !WriteRecord(saved.path, material, picture, saved.md5,
                                        saved.outcome == SaveOutcome::kSaved)) {
    return Failed(std::move(saved), "the record ", folder, errno);
  }
  return saved;
}

SaveOutcome PictureStore::Claim(const PictureName& name, const Bytes& bytes, const std::string& md5,
                                std::string* path, int* error, const Origin* origin) {
  // The name with count 1 keys notes_ for every numbered name of this picture.
  const std::string stem = name.Path(1);
  int first = 1;
  std::vector<int> sameSize;
  {
    std::lock_guard lock(mutex_);
    if (const auto note = notes_.find(stem); note != notes_.end()) {
      first = note->second.next;
      const auto [from, to] = note->second.files.equal_range(bytes.size());
      for (auto file = from; file != to; ++file) {
        // A noted file of the same size with an unknown or equal digest may hold these bytes; one
        // with another digest cannot.
        if (file->second.md5.empty() || file->second.md5 == md5) {
          sameSize.push_back(file->second.count);
        }
      }
    }
  }
  // Names known to hold a same-sized file are checked first: a stem noted with other bytes at 1
  // and this picture at 2 gives kExists at 2 once 1 has failed the check.
  for (const int count : sameSize) {
    *path = JoinPath(folder_, name.Path(count));
    if (FileHoldsBytes(*path, bytes)) return SaveOutcome::kExists;
  }
  NewFile file;
  if (origin != nullptr && origin->fd >= 0) file.CloneFrom(origin->fd);
  bool link = origin != nullptr && origin->link;
  for (int count = first;; ++count) {
    *path = JoinPath(folder_, name.Path(count));
    Occupant held = OccupantOf(*path, bytes);
    // A name is free only when nothing is there and, when records are written, its .json is absent
    // or a record.
    if (held.kind == Occupant::Kind::kNothing && RecordFits(*path) && link) {
      if (::link(origin->path.c_str(), path->c_str()) == 0) {
        Remember(stem, count, {Occupant::Kind::kTheseBytes, bytes.size()}, md5);
        return SaveOutcome::kSaved;
      }
      // Another file system, or one without hard links: a copy instead.
      link = errno == EEXIST;
      held = OccupantOf(*path, bytes);
    }
    if (held.kind == Occupant::Kind::kNothing && RecordFits(*path)) {
      // The bytes are written once, however many names are tried; each later try only names the
      // same file.
      if (!file.Written() && !file.Write(*path, {bytes})) {
        *error = errno;
        return SaveOutcome::kFailed;
      }
      if (file.Name(*path)) {
        Remember(stem, count, {Occupant::Kind::kTheseBytes, bytes.size()}, md5);
        return SaveOutcome::kSaved;
      }
      if (errno != EEXIST) {
        *error = errno;
        return SaveOutcome::kFailed;
      }
      held = OccupantOf(*path, bytes);  // taken meanwhile, by another job or process
    }
    if (held.kind == Occupant::Kind::kTheseBytes) {
      Remember(stem, count, held, md5);
      return SaveOutcome::kExists;
    }
    // A name that holds the digest names these bytes alone: a regular file of other bytes under
    // it is a damaged or edited copy, and is replaced, as 下载 replaces it.
    if (count == 1 && held.kind == Occupant::Kind::kOtherBytes &&
        stem.find(md5) != std::string::npos) {
      // A nullopt answer means the name no longer holds other bytes, so the same count is looked
      // at again.
      if (const auto outcome = ReplaceDamaged(*path, bytes, file, error)) return *outcome;
      --count;  // changed meanwhile: look again
      continue;
    }
    // Every other case moves on to the next count; other bytes are noted with no digest, so a
    // later picture of their size still checks this name.
    Remember(stem, count, held, {});
  }
}

std::optional<SaveOutcome> PictureStore::ReplaceDamaged(const std::string& path, const Bytes& bytes,
                                                        NewFile& file, int* error) {
  // Jobs that find the same damaged copy replace it one at a time, and the later ones find the
  // picture there.
  std::lock_guard lock(replacing_);
  // Looked at again under the lock: an earlier job may already have put the picture there.
  const Occupant held = OccupantOf(path, bytes);
  if (held.kind == Occupant::Kind::kTheseBytes) return SaveOutcome::kExists;
  if (held.kind != Occupant::Kind::kOtherBytes) return std::nullopt;
  if ((!file.Written() && !file.Write(path, {bytes})) || !file.Replace(path)) {
    *error = errno;
    return SaveOutcome::kFailed;
  }
  return SaveOutcome::kSaved;
}

void PictureStore::Remember(const std::string& stem, int count, const Occupant& held,
                            const std::string& md5) {
  std::lock_guard lock(mutex_);
  auto note = notes_.find(stem);
  if (note == notes_.end()) {
    // A stem whose first name holds the picture needs no note: it leads to no other name.
    if (count == 1 && held.kind == Occupant::Kind::kTheseBytes) return;
    note = notes_.emplace(stem, Note{}).first;
  }
  // next only grows, so later jobs start past every noted name: counts 1 and 3 noted leave next at
  // 4.
  note->second.next = std::max(note->second.next, count + 1);
  // Any occupant other than these bytes or other bytes keeps only the count; sizes are noted just
  // for files whose bytes were compared.
  if (held.kind != Occupant::Kind::kTheseBytes && held.kind != Occupant::Kind::kOtherBytes) {
    return;
  }
  auto& files = note->second.files;
  const auto [from, to] = files.equal_range(held.size);
  const bool known =
      std::any_of(from, to, [&](const auto& file) { return file.second.count == count; });
  if (!known) files.emplace(held.size, Note::File{count, md5});
}

bool PictureStore::RecordFits(const std::string& path) const {
  if (!naming_.writeInfo) return true;
  const std::string record = path + ".json";
  // A .json there that is not a record belongs to something else, so the picture does not take
  // this name.
  return !Present(record) || HoldsRecord(record);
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
                               const Picture& picture, const std::string& md5, bool replace) const {
  const std::string record = path + ".json";
  if (!replace && Present(record)) return true;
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
  NewFile file;
  if (!file.Write(record, {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}})) {
    return false;
  }
  if (file.Name(record)) return true;
  if (errno != EEXIST) return false;
  if (!replace) return true;  // another job's record came first
  // Over an earlier record only, never over a picture or anything else of that name.
  if (!HoldsRecord(record)) {
    errno = EEXIST;
    return false;
  }
  return file.Replace(record);
}

bool FailsForEveryFile(int error) {
  // Permission, read-only file system, full disk and quota errors hold for every file in the
  // folder, not just for one name.
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

bool MakeFolder(const std::string& path, std::string* error, int* errorNumber) {
  const auto fail = [&](std::string reason, int number) {
    *error = std::move(reason);
    if (errorNumber) *errorNumber = number;
    return false;
  };
  std::error_code code;
  // A file where the folder should be is reported with ENOTDIR before create_directories is tried.
  if (std::filesystem::exists(path, code) && !std::filesystem::is_directory(path, code)) {
    return fail("cannot save into " + path + ": it is a file, not a folder", ENOTDIR);
  }
  std::filesystem::create_directories(path, code);
  // The reason is the system's own, so that a caller can tell one that holds for every folder.
  const int number = code ? code.value() : errno;
  // is_directory reuses `code`, hence the number taken just before it; a folder that exists now
  // counts as made, whoever made it.
  if (std::filesystem::is_directory(path, code)) return true;
  return fail("cannot make the folder " + path + ": " + std::strerror(number), number);
}

}  // namespace tuxia::batch
