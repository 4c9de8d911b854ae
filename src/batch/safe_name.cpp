#include "batch/safe_name.h"

#include <algorithm>

namespace tuxia::batch {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string SafeFileName(std::string_view text, std::size_t maxBytes) {
  std::string name;
  name.reserve(std::min(text.size(), maxBytes));
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    name += (byte < 0x20 || byte == 0x7F || c == '/') ? '_' : c;
  }
  if (!name.empty() && name.front() == '.') name.front() = '_';
  if (name.size() > maxBytes) {
    std::size_t cut = maxBytes;
    // A continuation byte right after the cut means the cut falls inside a character.
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(name[cut]))) --cut;
    name.resize(cut);
  }
  return name.empty() ? "_" : name;
}

}  // namespace tuxia::batch
