#pragma once
// Whether bytes hold a picture that the picture box can show.
#include "platform/types.h"

namespace tuxia::platform {

// True when the bytes decode as an image with the decoders the picture box draws with.
[[nodiscard]] bool DecodesAsImage(const Bytes& bytes);

}  // namespace tuxia::platform
