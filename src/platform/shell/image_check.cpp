#include "platform/shell/image_check.h"

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QImageReader>
#include <atomic>

namespace tuxia::platform {
namespace {

std::atomic<std::size_t> decodes{0};

}  // namespace

std::optional<ImageSize> DecodedImageSize(const Bytes& bytes) {
  if (bytes.empty()) return std::nullopt;
  ++decodes;
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const QImage image = QImage::fromData(view);
  if (image.isNull()) return std::nullopt;
  return ImageSize{image.width(), image.height()};
}

bool DecodesAsImage(const Bytes& bytes) { return DecodedImageSize(bytes).has_value(); }

std::size_t DecodeMemory(const Bytes& bytes) {
  if (bytes.empty()) return 0;
  // The bytes are read where they are, not copied.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return 0;
  const QImage::Format format = reader.imageFormat();
  // Most pictures decode to 32 bits a pixel; a header that names no format counts as one.
  const int depth =
      format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  const auto line =
      (static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(depth) + 31) / 32 * 4;
  return line * static_cast<std::size_t>(size.height());
}

std::size_t ImageDecodesForTests() { return decodes.load(); }

}  // namespace tuxia::platform
