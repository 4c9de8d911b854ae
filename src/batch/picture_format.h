#pragma once
// What kind of picture bytes hold, told by the magic number they start with; the site may send
// a JPEG under a ".png" address, so the address and the server's word are not asked.
#include <string_view>

#include "platform/types.h"

namespace tuxia::batch {

struct PictureFormat {
  std::string_view extension;    // png, jpg, gif, webp, bmp; "bin" for anything else
  std::string_view contentType;  // image/png ... ; application/octet-stream for anything else
  bool operator==(const PictureFormat&) const = default;
};

[[nodiscard]] PictureFormat FormatOf(const Bytes& bytes);

}  // namespace tuxia::batch
