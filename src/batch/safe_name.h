#pragma once
// A file or folder name made from a text that the user or the site chose (a keyword, a title),
// safe to create in a folder: no "/" or NUL, nor another control character, each of which becomes
// "_"; a leading "." becomes "_", so the name is never hidden, "." or ".."; at most `maxBytes`
// bytes (255, what Linux file systems allow), cut where a UTF-8 character starts; "_" for the
// empty text. The text is UTF-8, as every path the program makes; bytes that are not UTF-8 are
// kept as they are. `maxBytes` is at least 1.
#include <cstddef>
#include <string>
#include <string_view>

namespace tuxia::batch {

inline constexpr std::size_t kMaxNameBytes = 255;

[[nodiscard]] std::string SafeFileName(std::string_view text, std::size_t maxBytes = kMaxNameBytes);

}  // namespace tuxia::batch
