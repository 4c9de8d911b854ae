// make-icon-pixels OUTPUT PNG...: writes a C++ source holding each PNG (square, one per icon size)
// as the pixels of the pixmap Qt makes from it, so that the program carries its window icon ready
// to use instead of decoding it at every start. Fails, writing nothing, when a PNG cannot be read
// or is not square.
#include <QImage>
#include <QString>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make-icon-pixels OUTPUT PNG...\n");
    return 2;
  }
  std::string arrays;
  std::string table;
  for (int i = 2; i < argc; ++i) {
    // Premultiplied, as QPixmap holds an image with alpha: converted here by the same QImage
    // conversion that turned the reader's image into the icon's pixmap at every start.
    const QImage image = QImage(QString::fromLocal8Bit(argv[i]), "PNG")
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() != image.height()) {
      std::fprintf(stderr, "make-icon-pixels: %s is not a square PNG\n", argv[i]);
      return 1;
    }
    const std::string name = "kSide" + std::to_string(image.width());
    arrays += "const std::uint32_t " + name + "[] = {";
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        char word[24];
        std::snprintf(word, sizeof word, "%s0x%08x,", x % 8 ? " " : "\n    ", row[x]);
        arrays += word;
      }
    }
    arrays += "\n};\n\n";
    table += "    {" + std::to_string(image.width()) + ", " + name + "},\n";
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated at build time by make-icon-pixels from the rendered icon PNGs; do not "
         "edit.\n"
         "#include \"app/window_icon_pixels.h\"\n\nnamespace tuxia {\nnamespace {\n\n"
      << arrays << "const WindowIconPixels kAll[] = {\n"
      << table << "};\n\n}  // namespace\n\n"
      << "const std::span<const WindowIconPixels> kWindowIconPixels(kAll);\n\n}  // namespace "
         "tuxia\n";
  out.close();
  if (!out) {
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
