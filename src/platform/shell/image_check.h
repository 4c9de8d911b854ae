#pragma once
// Whether bytes hold a picture that the picture box can show.
#include <optional>

#include "platform/types.h"

namespace tuxia::platform {

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The pixel size of the picture the bytes decode to; nothing when they do not decode.
[[nodiscard]] std::optional<ImageSize> DecodedImageSize(const Bytes& bytes);

// True when the bytes decode as an image with the decoders the picture box draws with.
[[nodiscard]] bool DecodesAsImage(const Bytes& bytes);

}  // namespace tuxia::platform
