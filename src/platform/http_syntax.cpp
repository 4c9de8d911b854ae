/*
 * ASCII-only helpers with no locale: case-blind comparison, token and port checks, and a host/port
 * splitter that works on views of the caller's text.
 */
#include "platform/http_syntax.h"

#include <algorithm>
#include <string>

namespace tuxia::platform {
namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // OR-ing 0x20 lowers only ASCII letters; applied to every byte it would match '@' with
           // '`'.
           auto lower = [](char c) { return IsAsciiAlpha(c) ? static_cast<char>(c | 0x20) : c; };
           return lower(x) == lower(y);
         });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool IsToken(std::string_view text) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return IsAsciiAlpha(c) || IsDigit(c) || kMarks.find(c) != std::string_view::npos;
  });
}

bool HoldsLineBreakOrZero(std::string_view text) {
  // The explicit length 3 is needed: a string_view built from the bare literal would stop at the
  // zero byte and leave it out of the set.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool ParsePort(std::string_view text, std::uint16_t* port) {
  // At most five digits keep stoi within int, so it cannot throw; "65536" passes this test and
  // fails the range below, "00080" is accepted as 80.
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), IsDigit)) {
    return false;
  }
  const int value = std::stoi(std::string(text));
  if (value < 1 || value > 65535) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

bool SplitHostPort(std::string_view authority, std::string_view* host, std::string_view* port) {
  std::size_t hostEnd = authority.size();
  // A bracketed host keeps its brackets and its inner colons are not taken for the port:
  // "[::1]:8080" gives host "[::1]" and port "8080".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    hostEnd = close + 1;
  } else {
    hostEnd = std::min(authority.find(':'), authority.size());
  }
  *host = authority.substr(0, hostEnd);
  const std::string_view rest = authority.substr(hostEnd);
  // Anything after the host other than ":" fails, as in "[::1]x".
  if (!rest.empty() && rest.front() != ':') return false;
  *port = rest.empty() ? std::string_view() : rest.substr(1);
  // An empty host (":80") fails, and so does a colon with no port ("host:").
  return !host->empty() && (rest.empty() || !port->empty());
}

}  // namespace tuxia::platform
