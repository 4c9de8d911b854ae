#include "platform/shell/image_check.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <atomic>
#include <memory>
#include <new>

namespace tuxia::platform {
namespace {

std::atomic<std::size_t> decodes{0};

// A reader of the bytes where they are, without a copy.
class Source {
 public:
  explicit Source(const Bytes& bytes)
      : data_(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size()))),
        buffer_(&data_) {
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  QImageReader& reader() { return reader_; }

 private:
  QByteArray data_;
  QBuffer buffer_;
  QImageReader reader_;
};

// What the header announces of the decoded picture; no bytes when it does not tell its size.
struct Header {
  QSize size;
  QImage::Format format = QImage::Format_Invalid;
  qsizetype line = 0;  // bytes of a row of pixels
  std::size_t bytes = 0;
};

Header HeaderOf(QImageReader& reader) {
  Header header{reader.size(), reader.imageFormat()};
  if (!header.size.isValid() || header.size.isEmpty()) return {};
  // Most pictures decode to 32 bits a pixel; a header that names no format counts as one.
  const int depth = header.format == QImage::Format_Invalid
                        ? 32
                        : QImage::toPixelFormat(header.format).bitsPerPixel();
  header.line = (static_cast<qsizetype>(header.size.width()) * depth + 31) / 32 * 4;
  header.bytes =
      static_cast<std::size_t>(header.line) * static_cast<std::size_t>(header.size.height());
  return header;
}

// Pixels of no more than this are decoded into memory that the thread keeps for its next decode,
// so that a batch does not map and fault in fresh memory for every picture.
constexpr std::size_t kKeptPixelBytes = std::size_t{4} << 20;

// The calling thread's memory for `bytes` of pixels (at most kKeptPixelBytes); null when it
// cannot be had.
uchar* ThreadPixels(std::size_t bytes) {
  thread_local std::unique_ptr<uchar[]> pixels;
  thread_local std::size_t held = 0;
  if (held < bytes) {
    pixels.reset(new (std::nothrow) uchar[bytes]);
    held = pixels ? bytes : 0;
  }
  return pixels.get();
}

// An image over the thread's kept memory when the header names the size and format the decoder
// will give and they fit; else a null image, which the decoder replaces with one of its own.
QImage Target(const Header& header) {
  if (header.format == QImage::Format_Invalid || header.bytes == 0 ||
      header.bytes > kKeptPixelBytes) {
    return {};
  }
  uchar* pixels = ThreadPixels(header.bytes);
  if (pixels == nullptr) return {};
  return QImage(pixels, header.size.width(), header.size.height(), header.line, header.format);
}

}  // namespace

std::optional<ImageSize> DecodedImageSize(const Bytes& bytes) {
  if (bytes.empty()) return std::nullopt;
  ++decodes;
  Source source(bytes);
  QImage image = Target(HeaderOf(source.reader()));
  if (!source.reader().read(&image) || image.isNull()) return std::nullopt;
  return ImageSize{image.width(), image.height()};
}

bool DecodesAsImage(const Bytes& bytes) { return DecodedImageSize(bytes).has_value(); }

std::size_t DecodeMemory(const Bytes& bytes) {
  if (bytes.empty()) return 0;
  Source source(bytes);
  return HeaderOf(source.reader()).bytes;
}

// The first thread that Qt meets is its main thread, the one plugins are moved to.
void MakeImageDecodingHome() { static_cast<void>(QThread::currentThread()); }

std::size_t ImageDecodesForTests() { return decodes.load(); }

}  // namespace tuxia::platform
