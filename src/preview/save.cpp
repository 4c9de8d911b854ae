#include "preview/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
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

// Gives the unnamed file `fd` the name `path`, at once or, when the name is taken, through a
// temporary name renamed over it, so that the name always holds one whole file.
bool LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  auto link = [&](const std::string& name) {
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    const int error = errno;
    if (error == EEXIST) return false;
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    // The reason is the first way's, unless that way failed for want of /proc.
    if (error != ENOENT) errno = error;
    return false;
  };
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

bool FileHoldsBytes(const std::string& path, const Bytes& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) == bytes.size();
  std::uint8_t chunk[65536];
  for (std::size_t at = 0; same && at < bytes.size();) {
    const ssize_t got = read(fd, chunk, std::min(sizeof chunk, bytes.size() - at));
    if (got < 0 && errno == EINTR) continue;
    same = got > 0 && std::memcmp(chunk, bytes.data() + at, static_cast<std::size_t>(got)) == 0;
    at += got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  close(fd);
  return same;
}

}  // namespace tuxia
