// The reading of a response's raw header text, checked against plain walks over its characters
// (a byte of 0x80 or above starts a two-byte character): the status is the text from position
// 10 to the first CR LF at or after it; the header text differs from the raw text only where a
// "set-cookie" in any letter case starts a character, and reads "Set-Cookie" there; the
// location is the value of the last line that starts with "Location: "; cookies are collected
// exactly when a line holds "Set-Cookie". Input: the raw header text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/response_headers.h"

namespace {

// Names the failed check before stopping, so that a finding reads at once.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d of %s\n", line, __FILE__);
  std::abort();
}

std::size_t CharacterLength(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsFolded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Fold(text[i]) != lower[i]) return false;
  }
  return true;
}

// The first character start at or after `from` where `sought` begins, or npos.
std::size_t FindAtCharacter(std::string_view text, std::string_view sought, std::size_t from) {
  for (std::size_t i = from; i < text.size(); i += CharacterLength(text, i)) {
    if (text.substr(i, sought.size()) == sought) return i;
  }
  return std::string_view::npos;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = FindAtCharacter(text, "\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  std::string headers, status = "kept", cookies = "old", location = "kept";
  tuxia::ReadResponseHeaders(raw, {&headers, &status, &cookies, &location});

  const std::size_t lineEnd = raw.size() > 9 ? FindAtCharacter(raw, "\r\n", 9) : std::string::npos;
  Check(status == (lineEnd == std::string::npos ? "" : raw.substr(9, lineEnd - 9)));

  Check(headers.size() == raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (EqualsFolded(raw.substr(i, 10), "set-cookie")) {
      Check(headers.substr(i, 10) == "Set-Cookie");
      i += 10;
      continue;
    }
    const std::size_t next = i + CharacterLength(raw, i);
    Check(headers.substr(i, next - i) == raw.substr(i, next - i));
    i = next;
  }

  std::string expectedLocation = "kept";
  bool setsCookies = false;
  for (const std::string_view line : Lines(headers)) {
    if (EqualsFolded(line.substr(0, 10), "location: ")) expectedLocation = line.substr(10);
    setsCookies = setsCookies || FindAtCharacter(line, "Set-Cookie", 0) != std::string::npos;
  }
  Check(location == expectedLocation);
  Check(setsCookies ? cookies.ends_with("; ") : cookies.empty());
  return 0;
}
