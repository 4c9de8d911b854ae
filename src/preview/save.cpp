#include "preview/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace tuxia {
namespace {

using Parts = std::initializer_list<std::span<const std::uint8_t>>;

constexpr std::string_view kPartMark = ".part-";

// Writes all of `data`, going on after short writes and interrupted calls.
bool WriteAll(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data = data.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Every part, then a flush, so that a crash cannot leave an empty file under the final name.
bool WriteParts(int fd, Parts parts) {
  for (const auto part : parts) {
    if (!WriteAll(fd, part)) return false;
  }
  return fsync(fd) == 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The process id in a name "<name>.part-<pid>-<n>", the temporary name of a save of "<name>"
// (a picture under any name a template gives it, or a picture's record "<name>.json"), or 0 when
// the name is not of that form.
pid_t PartOwner(std::string_view name) {
  const std::size_t mark = name.rfind(kPartMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  const std::string_view tail = name.substr(mark + kPartMark.size());
  pid_t pid = 0;
  unsigned counter = 0;
  const char* end = tail.data() + tail.size();
  const auto [afterPid, pidError] = std::from_chars(tail.data(), end, pid);
  if (pidError != std::errc() || pid <= 0 || afterPid == end || *afterPid != '-') return 0;
  const auto [afterCounter, counterError] = std::from_chars(afterPid + 1, end, counter);
  return counterError == std::errc() && afterCounter == end ? pid : 0;
}

// A process id cannot tell a save that still runs on another machine sharing the folder (a
// network file system) from a dead one: a temporary file is only taken for a leftover once it
// has gone unwritten this long.
constexpr std::chrono::hours kLeftoverAge{24};

bool OlderThanLeftoverAge(const struct stat& status) {
  return std::chrono::system_clock::now() -
             std::chrono::system_clock::from_time_t(status.st_mtime) >
         kLeftoverAge;
}

// Removes from `folder` the temporary files of saves that are older than kLeftoverAge, belong to
// this user and whose process does not run on this machine (a save running here may outlive the
// age while the machine sleeps, since the clock runs on); false when the folder cannot be read.
bool RemoveLeftovers(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const pid_t owner = PartOwner(entry->d_name);
    if (owner == 0 || (kill(owner, 0) == 0 || errno != ESRCH)) continue;
    struct stat status {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == geteuid() && OlderThanLeftoverAge(status)) {
      unlinkat(dirfd(dir.get()), entry->d_name, 0);
    }
  }
  return true;
}

// Removes the leftovers of `folder` at the process's first save there only: reading a folder
// costs in proportion to its files, and a desktop or a batch's folder may hold hundreds of
// thousands, saved into thousands of times in one run. Both ways of writing clean up, since the
// unnamed file's way also passes through a temporary name when it replaces a file. The lock is
// held over the reading, so that a save running beside the first one into the same folder waits
// for it rather than reading the folder again; the set grows by the folders saved into.
void RemoveLeftoversOnce(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  const std::lock_guard lock(mutex);
  if (!cleaned.contains(folder) && RemoveLeftovers(folder)) cleaned.insert(folder);
}

// A name beside `path` for a temporary file: "<path>.part-<pid>-<n>".
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter = 0;
  return path + std::string(kPartMark) + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Gives the unnamed file `fd` the name `name` unless something is there (errno EEXIST).
bool LinkDescriptor(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  const int error = errno;
  if (error == EEXIST) return false;
  if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // The reason is the first way's, unless that way failed for want of /proc.
  if (error != ENOENT) errno = error;
  return false;
}

// Gives the unnamed file `fd` the name `path`, at once or, when the name is taken, through a
// temporary name renamed over it, so that the name always holds one whole file.
bool LinkUnnamed(int fd, const std::string& path) {
  const auto link = [&](const std::string& name) { return LinkDescriptor(fd, name); };
  if (link(path)) return true;
  if (errno != EEXIST) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(path);
    if (!link(temporary)) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
  }
  return false;
}

// Writes through a named temporary file renamed over `target`; leftovers already removed.
bool WriteViaTemporaryName(const std::string& target, Parts parts) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(target);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    bool written = WriteParts(fd, parts);
    written = (close(fd) == 0) && written;
    if (written && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
  }
  return false;
}

}  // namespace

std::string Md5Hex(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

bool WriteFileBytes(std::string_view path, Parts parts) {
  if (path.empty()) return false;
  const std::string target(path);
  const std::string folder = FolderOf(target);
  RemoveLeftoversOnce(folder);
  // Unnamed until it is whole: a save killed midway leaves no file at all. The kernel applies
  // the umask as it does to any new file.
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    return WriteViaTemporaryName(target, parts);
  }
  const bool saved = WriteParts(fd, parts) && LinkUnnamed(fd, target);
  return (close(fd) == 0) && saved;
}

bool WriteFileBytesViaTemporaryName(std::string_view path, Parts parts) {
  if (path.empty()) return false;
  const std::string target(path);
  RemoveLeftoversOnce(FolderOf(target));
  return WriteViaTemporaryName(target, parts);
}

Occupant OccupantOf(const std::string& path, const Bytes& bytes) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {};
  if (!S_ISREG(info.st_mode)) return {Occupant::Kind::kOther};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size != bytes.size()) return {Occupant::Kind::kOtherBytes, size};
  // What was looked at may have been swapped since: a link is not followed, a FIFO not waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {Occupant::Kind::kOther};
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  bool same = regular && static_cast<std::uint64_t>(info.st_size) == bytes.size();
  std::uint8_t chunk[65536];
  for (std::size_t at = 0; same && at < bytes.size();) {
    const ssize_t got = read(fd, chunk, std::min(sizeof chunk, bytes.size() - at));
    if (got < 0 && errno == EINTR) continue;
    regular = got >= 0;
    same = got > 0 && std::memcmp(chunk, bytes.data() + at, static_cast<std::size_t>(got)) == 0;
    at += got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  close(fd);
  if (!regular) return {Occupant::Kind::kOther};
  return {same ? Occupant::Kind::kTheseBytes : Occupant::Kind::kOtherBytes,
          static_cast<std::uint64_t>(info.st_size)};
}

bool FileHoldsBytes(const std::string& path, const Bytes& bytes) {
  return OccupantOf(path, bytes).kind == Occupant::Kind::kTheseBytes;
}

NewFile::~NewFile() { Forget(); }

void NewFile::Forget() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
  fd_ = -1;
  temporary_.clear();
}

bool NewFile::Write(const std::string& path, Parts parts) {
  Forget();
  if (path.empty()) return false;
  const std::string folder = FolderOf(path);
  RemoveLeftoversOnce(folder);
  fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    if (Fill(fd_, parts)) return true;
    const int error = errno;
    Forget();
    errno = error;
    return false;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  return WriteViaTemporaryName(path, parts);
}

bool NewFile::Fill(int fd, Parts parts) const {
  if (cloneSource_ >= 0 && ioctl(fd, FICLONE, cloneSource_) == 0) return fsync(fd) == 0;
  return WriteParts(fd, parts);
}

bool NewFile::WriteViaTemporaryName(const std::string& path, Parts parts) {
  Forget();
  if (path.empty()) return false;
  RemoveLeftoversOnce(FolderOf(path));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(path);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    temporary_ = temporary;
    bool written = Fill(fd, parts);
    int error = errno;
    if (close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    if (written) return true;
    Forget();
    errno = error;
    return false;
  }
  return false;
}

bool NewFile::Name(const std::string& path) {
  bool named = false;
  if (fd_ >= 0) {
    named = LinkDescriptor(fd_, path);
  } else if (!temporary_.empty()) {
    named = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    if (named) temporary_.clear();
    // A file system that cannot rename without replacing may still link.
    if (!named && (errno == EINVAL || errno == ENOSYS))
      named = link(temporary_.c_str(), path.c_str()) == 0;
  } else {
    errno = EBADF;
  }
  if (!named) return false;
  Forget();
  return true;
}

bool NewFile::Replace(const std::string& path) {
  bool named = false;
  if (fd_ >= 0) {
    named = LinkUnnamed(fd_, path);
  } else if (!temporary_.empty()) {
    named = std::rename(temporary_.c_str(), path.c_str()) == 0;
    if (named) temporary_.clear();
  } else {
    errno = EBADF;
  }
  if (!named) return false;
  Forget();
  return true;
}

}  // namespace tuxia
