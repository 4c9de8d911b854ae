#pragma once
// Saving a picture: its name (the MD5 of its bytes) and a write that never leaves half a file.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tuxia {

// The MD5 digest (RFC 1321) as 32 lower-case hexadecimal digits; empty if it cannot be computed.
[[nodiscard]] std::string Md5Hex(const Bytes& bytes);

// Writes the non-empty parts, in order, to a new unnamed file in the folder of `path` and links
// it under `path` once it is whole and flushed, replacing an existing file, so that the file is
// either replaced whole or left as it was, and a save killed midway leaves nothing. Where the
// file system cannot make unnamed files, WriteFileBytesViaTemporaryName does the work. The new
// file's mode is 0666 less the umask. False when the path is empty or any step fails; nothing
// new is then left behind. At the process's first save into a folder, the temporary files that
// saves killed midway left there are removed first: regular files of this user named
// "<name>.part-<pid>-<n>", older than a day (a save on another machine sharing the folder may
// still be writing a younger one), of a process that does not run on this machine.
// Later saves into the same folder do not read it again; this is safe from several threads.
// When a step fails, errno tells why.
bool WriteFileBytes(std::string_view path,
                    std::initializer_list<std::span<const std::uint8_t>> parts);

// The same through a named temporary file "<path>.part-<pid>-<n>" beside `path`, renamed over
// `path` once whole; a kill midway leaves that file for a later process's first save into the
// folder to remove once it is a day old.
bool WriteFileBytesViaTemporaryName(std::string_view path,
                                    std::initializer_list<std::span<const std::uint8_t>> parts);

// What a name holds, seen without following a link or waiting on what it names: nothing, a
// regular file of the bytes looked for or of others, or anything else (a link, a folder, a FIFO,
// a device, a file that cannot be read).
struct Occupant {
  enum class Kind { kNothing, kTheseBytes, kOtherBytes, kOther };
  Kind kind = Kind::kNothing;
  std::uint64_t size = 0;  // of a regular file
};

// What `path` holds; its bytes are read, a piece at a time, only when its size is theirs. A name
// that cannot be looked at (a folder that cannot be entered) holds nothing: the write tells why.
[[nodiscard]] Occupant OccupantOf(const std::string& path, const Bytes& bytes);

// Whether `path` is a regular file holding exactly `bytes`; never follows a link nor waits on a
// FIFO or a device; false when it cannot be read.
[[nodiscard]] bool FileHoldsBytes(const std::string& path, const Bytes& bytes);

// A file written whole before it takes a name, for saves that must never replace what another
// save, of this process or another, put under a name: it takes a name only where nothing is.
// Unnamed (O_TMPFILE), or where the file system cannot make unnamed files under a temporary name
// beside the first name asked for, which goes with the object. WriteFileBytes's leftover
// cleaning runs before the first write into a folder.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Writes the non-empty parts and flushes them, into the folder of `path`; false, with errno,
  // when a step fails, leaving nothing behind.
  bool Write(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> parts);
  // The same through a temporary name, as where the file system cannot make unnamed files.
  bool WriteViaTemporaryName(const std::string& path,
                             std::initializer_list<std::span<const std::uint8_t>> parts);
  [[nodiscard]] bool Written() const { return fd_ >= 0 || !temporary_.empty(); }
  // Later writes make the file a reflink of the open file `source` (the same bytes as the
  // parts) where the file system can make one, and write the parts where it cannot.
  void CloneFrom(int source) { cloneSource_ = source; }
  // Gives the written file the name `path`, a name in the same folder, unless something is
  // there: false with errno EEXIST then, or the reason of another failure.
  bool Name(const std::string& path);
  // Gives it the name `path`, replacing what is there, as WriteFileBytes does.
  bool Replace(const std::string& path);

 private:
  void Forget();

  // The parts into `fd`, or a reflink of cloneSource_, flushed.
  [[nodiscard]] bool Fill(int fd, std::initializer_list<std::span<const std::uint8_t>> parts) const;

  int fd_ = -1;
  int cloneSource_ = -1;
  std::string temporary_;  // the temporary name, on the road without unnamed files
};

}  // namespace tuxia
