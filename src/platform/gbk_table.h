#pragma once
// CP936 (GBK as Windows defines it) as constant tables, generated at build time from iconv's
// CP936. Every character of CP936 is one UTF-16 unit; 0 marks a code or unit CP936 lacks.
#include <cstddef>
#include <cstdint>

namespace tuxia::platform {

inline constexpr unsigned kGbkFirstLead = 0x81;
inline constexpr unsigned kGbkFirstTrail = 0x40;
inline constexpr std::size_t kGbkTrails = 0xFE - kGbkFirstTrail + 1;
inline constexpr std::size_t kGbkSingles = 0x80;  // bytes 0x80 to 0xFF
inline constexpr std::size_t kGbkPairs = (0xFE - kGbkFirstLead + 1) * kGbkTrails;

// The unit of byte 0x80 + i.
extern const char16_t kGbkSingleToWide[kGbkSingles];
// The unit of the pair (lead, trail) at (lead - 0x81) * kGbkTrails + trail - 0x40.
extern const char16_t kGbkPairToWide[kGbkPairs];
// The code of a unit: a byte below 0x100, else lead << 8 | trail.
extern const std::uint16_t kWideToGbk[0x10000];

}  // namespace tuxia::platform
