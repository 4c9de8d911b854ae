/*
 * Tells a picture's format from its leading bytes alone: FormatOf tries each known signature in
 * turn through HasAt, and falls back to "bin" and application/octet-stream when none matches.
 */
#include "batch/picture_format.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace tuxia::batch {
namespace {

// Whether `bytes` hold `magic` at `offset`.
bool HasAt(const Bytes& bytes, std::size_t offset, std::initializer_list<std::uint8_t> magic) {
  // The length test comes first, so a body shorter than the offset plus the signature fails
  // instead of being read past its end; an empty body matches nothing.
  return bytes.size() >= offset + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<long>(offset));
}

}  // namespace

PictureFormat FormatOf(const Bytes& bytes) {
  if (HasAt(bytes, 0, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return {"png", "image/png"};
  if (HasAt(bytes, 0, {0xFF, 0xD8, 0xFF})) return {"jpg", "image/jpeg"};
  if (HasAt(bytes, 0, {'G', 'I', 'F', '8'}) &&
      (HasAt(bytes, 4, {'7', 'a'}) || HasAt(bytes, 4, {'9', 'a'}))) {
    return {"gif", "image/gif"};
  }
  if (HasAt(bytes, 0, {'R', 'I', 'F', 'F'}) && HasAt(bytes, 8, {'W', 'E', 'B', 'P'})) {
    return {"webp", "image/webp"};
  }
  if (HasAt(bytes, 0, {'B', 'M'})) return {"bmp", "image/bmp"};
  return {"bin", "application/octet-stream"};
}

}  // namespace tuxia::batch
