#include "platform/shell/image_check.h"

#include <QByteArrayView>
#include <QImage>

namespace tuxia::platform {

std::optional<ImageSize> DecodedImageSize(const Bytes& bytes) {
  if (bytes.empty()) return std::nullopt;
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const QImage image = QImage::fromData(view);
  if (image.isNull()) return std::nullopt;
  return ImageSize{image.width(), image.height()};
}

bool DecodesAsImage(const Bytes& bytes) { return DecodedImageSize(bytes).has_value(); }

}  // namespace tuxia::platform
