#include "get/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tuxia::get {

bool Archive::Open(const std::string& path, std::string* error) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) addresses_.Insert(line);
  }
  path_ = path;
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0 || (in.bad())) {
    *error = "cannot use the archive " + path + ": " + std::strerror(errno);
    return false;
  }
  // A file whose last line lacks its end must not glue the next address onto it (hence O_RDWR:
  // the last byte is read back).
  struct stat info {};
  if (fstat(fd_, &info) == 0 && info.st_size > 0) {
    char last = '\n';
    if (pread(fd_, &last, 1, info.st_size - 1) == 1 && last != '\n') return Add("", error);
  }
  return true;
}

bool Archive::Holds(std::string_view address) const {
  std::lock_guard lock(mutex_);
  return addresses_.Contains(address);
}

bool Archive::Add(std::string_view address, std::string* error) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return true;
  if (!address.empty()) addresses_.Insert(address);
  // After a failed write the file may end within a line: the next address starts a line anew.
  const std::string line = (cut_ ? "\n" : "") + std::string(address) + "\n";
  // O_APPEND puts every write at the end.
  for (std::string_view rest = line; !rest.empty();) {
    const ssize_t written = write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      cut_ = true;
      *error =
          "cannot add to the archive " + path_ + ": " + std::strerror(written < 0 ? errno : EIO);
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  cut_ = false;
  return true;
}

Archive::~Archive() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace tuxia::get
