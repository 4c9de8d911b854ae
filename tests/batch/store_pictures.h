/*
 * Builds the inputs that the store's tests feed in and reads their results back. It makes picture
 * bytes that differ only by a tail, a material with a GBK title and an id in its page address, and
 * a picture with a fixed address and size. It also returns files or bytes as strings, so one
 * EXPECT_EQ compares them.
 */
#pragma once
// The pictures, materials and files of the store's tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "batch/roads.h"
#include "platform/types.h"
#include "text/codepage.h"

namespace tuxia::batch::fixtures {

// Bytes that start like a PNG, or a JPEG, and differ by `tail`.
inline Bytes Png(std::string_view tail) {
  Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}
inline Bytes Jpeg(std::string_view tail) {
  Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE0};
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

inline Material MaterialOf(std::string_view titleUtf8, int id = 1) {
  Material material;
  material.page = 2;
  // Page 2 and row "7" are what templates such as {page}-{row} turn into "2-7".
  material.row = {"7", Gbk(titleUtf8), "http://host/sucai/" + std::to_string(id) + ".html", ""};
  return material;
}

inline Picture PictureOf(Bytes bytes) {
  Picture picture;
  picture.bytes = std::move(bytes);
  picture.address = "http://host/img/sucai/1.png";
  picture.size = {64, 48};
  return picture;
}

inline std::string FileText(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as written, so the result compares equal to Text of the saved
  // bytes.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace tuxia::batch::fixtures
