#pragma once
// Whether bytes hold a picture that the picture box can show.
#include <cstddef>
#include <optional>

#include "platform/types.h"

namespace tuxia::platform {

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The pixel size of the picture the bytes decode to; nothing when they do not decode. Pixels of
// up to 4 MiB are decoded into memory that the calling thread keeps for its next decode.
[[nodiscard]] std::optional<ImageSize> DecodedImageSize(const Bytes& bytes);

// True when the bytes decode as an image with the decoders the picture box draws with.
[[nodiscard]] bool DecodesAsImage(const Bytes& bytes);

// The memory that decoding the bytes takes for its pixels, as their header tells without
// decoding them; 0 when no decoder knows the header or it does not give the size.
[[nodiscard]] std::size_t DecodeMemory(const Bytes& bytes);

// Makes the calling thread the decoders' home, the thread that the image plugins loaded from
// then on belong to, unless the process has one already (the thread that made the application
// object, or an earlier caller). Called by whoever starts threads that decode and end before it
// does: without a home, the first thread to decode becomes it, and once that thread has ended
// the process frees what was left of it a second time on its way out.
void MakeImageDecodingHome();

// Tests only: how many decodes the process has made.
[[nodiscard]] std::size_t ImageDecodesForTests();

}  // namespace tuxia::platform
