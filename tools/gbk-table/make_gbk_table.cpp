// make-gbk-table OUTPUT: writes a C++ source holding CP936 (GBK as Windows defines it) in both
// directions as constant tables, read from the build machine's iconv. Fails, writing nothing,
// when iconv does not know CP936 or the table comes out implausibly small.
#include <iconv.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40, kLastTrail = 0xFE;
constexpr unsigned kTrails = kLastTrail - kFirstTrail + 1;
constexpr int kFewestPairs = 20000;  // CP936 defines 21791 two-byte characters

bool IsTrail(unsigned byte) { return byte >= kFirstTrail && byte <= kLastTrail && byte != 0x7F; }

// The one UTF-16 unit that `bytes` decode to as a whole, or 0.
char16_t Decode(iconv_t cd, std::string bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char16_t unit = 0;
  char* in = bytes.data();
  char* out = reinterpret_cast<char*>(&unit);
  std::size_t inLeft = bytes.size(), outLeft = sizeof unit;
  const bool done = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
  return done && inLeft == 0 && outLeft == 0 ? unit : 0;
}

template <typename Values>
void WriteArray(std::ofstream& out, const char* declaration, const Values& values) {
  out << declaration << " = {";
  for (std::size_t i = 0; i < values.size(); ++i)
    out << (i % 16 ? " " : "\n    ") << values[i] << ',';
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-gbk-table OUTPUT\n");
    return 2;
  }
  const char* utf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  const iconv_t cd = iconv_open(utf16, "CP936");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "make-gbk-table: iconv does not know CP936\n");
    return 1;
  }
  std::vector<unsigned> singles(0x80), pairs((kLastLead - kFirstLead + 1) * kTrails);
  std::array<unsigned, 0x10000> toGbk{};
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    singles[byte - 0x80] = Decode(cd, std::string(1, static_cast<char>(byte)));
  }
  int defined = 0;
  for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
    for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
      if (!IsTrail(trail)) continue;
      const char16_t unit = Decode(cd, {static_cast<char>(lead), static_cast<char>(trail)});
      pairs[(lead - kFirstLead) * kTrails + trail - kFirstTrail] = unit;
      defined += unit != 0;
    }
  }
  iconv_close(cd);
  if (defined < kFewestPairs) {
    std::fprintf(stderr, "make-gbk-table: iconv's CP936 defines only %d pairs\n", defined);
    return 1;
  }
  // Where two codes decode to one unit, the unit encodes back to the lowest: singles first.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const unsigned unit = singles[byte - 0x80];
    if (unit != 0 && toGbk[unit] == 0) toGbk[unit] = byte;
  }
  for (unsigned index = 0; index < pairs.size(); ++index) {
    const unsigned unit = pairs[index];
    const unsigned code = (kFirstLead + index / kTrails) << 8 | (kFirstTrail + index % kTrails);
    if (unit != 0 && toGbk[unit] == 0) toGbk[unit] = code;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated at build time by make-gbk-table from iconv's CP936; do not edit.\n"
         "#include \"platform/gbk_table.h\"\n\nnamespace tuxia::platform {\n\n";
  WriteArray(out, "const char16_t kGbkSingleToWide[kGbkSingles]", singles);
  WriteArray(out, "const char16_t kGbkPairToWide[kGbkPairs]", pairs);
  WriteArray(out, "const std::uint16_t kWideToGbk[0x10000]", toGbk);
  out << "\n}  // namespace tuxia::platform\n";
  out.close();
  if (!out) {
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
