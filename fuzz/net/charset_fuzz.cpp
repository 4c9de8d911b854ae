// The decoding of response bodies. Checked: a decoded text is GBK that ends at its first zero
// character; an ASCII body decodes to itself from every ASCII-based set; the response text of
// a body without "<meta" in its first 1024 bytes is the body up to its first zero byte.
// Input: one byte choosing a charset label, then the body.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "net/response_text.h"
#include "regex/regex_object.h"

namespace {

// Names the failed check before stopping, so that a finding reads at once.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d of %s\n", line, __FILE__);
  std::abort();
}

// Labels of sets that encode ASCII as ASCII, as pages declare them.
constexpr std::string_view kLabels[] = {"utf-8",      "UTF-8",        "gb2312",    "GB2312",
                                        "gbk",        "big5",         "Shift_JIS", "euc-kr",
                                        "iso-8859-1", "windows-1252", "koi8-r",    "gb18030"};

// Code page 936 as iconv writes it: ASCII, the euro sign 0x80, or a lead byte 0x81-0xFE and a
// trail byte 0x40-0x7E or 0x80-0xFE; no zero byte.
bool IsGbkText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0 || byte == 0xFF) return false;
    if (byte <= 0x80) continue;
    if (++i == text.size()) return false;
    const auto trail = static_cast<unsigned char>(text[i]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// "<meta" in any letter case anywhere in the bytes, whatever characters they make.
bool HoldsMetaTag(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return lower.find("<meta") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  const std::string_view label = kLabels[data[0] % std::size(kLabels)];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::optional<std::string> decoded = tuxia::DecodeCharset(body, label);
  Check(decoded.has_value());
  Check(IsGbkText(*decoded));
  if (IsAscii(body)) Check(*decoded == body);

  const std::string text(body.c_str());  // up to the first zero byte
  tuxia::RegexObject regex;
  const std::string result = tuxia::ResponseText(body, regex);
  Check(result.find('\0') == std::string::npos);
  if (!HoldsMetaTag(std::string_view(text).substr(0, 1024))) Check(result == text);
  return 0;
}
