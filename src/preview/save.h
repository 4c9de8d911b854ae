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

// Whether `path` is a regular file holding exactly `bytes`, read a piece at a time; false when it
// cannot be read.
[[nodiscard]] bool FileHoldsBytes(const std::string& path, const Bytes& bytes);

}  // namespace tuxia
