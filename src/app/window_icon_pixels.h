#pragma once
// The window icon at each size that data/ renders from the SVG, as pixels made at build time by
// make-icon-pixels from the rendered PNGs with Qt's PNG reader and image conversion.
#include <cstdint>
#include <span>

namespace tuxia {

struct WindowIconPixels {
  int side = 0;
  // side × side pixels row by row, each 0xAARRGGBB with the colour premultiplied by alpha
  // (QImage::Format_ARGB32_Premultiplied).
  const std::uint32_t* pixels = nullptr;
};

extern const std::span<const WindowIconPixels> kWindowIconPixels;

}  // namespace tuxia
