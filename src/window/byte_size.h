#pragma once
// Byte counts as the status line shows them.
#include <cstdint>
#include <cstdio>
#include <string>

namespace tuxia {

// "512 字节", "45.2 KB", "3.1 MB" (units of 1024).
[[nodiscard]] inline std::string ByteSizeText(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " 字节";
  const bool mega = bytes >= 1024 * 1024;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / (mega ? 1048576 : 1024),
                mega ? "MB" : "KB");
  return text;
}

}  // namespace tuxia
