#pragma once
// What a completed web request makes of the raw response header text.
#include <string>
#include <string_view>

namespace tuxia {

// Where the results go; each is written at its own point, so that a handler that runs while
// messages are dispatched sees the outputs written so far. A null status is left alone.
struct ResponseHeaderOutputs {
  // The raw text, then the same with every "Set-Cookie", in any letter case, spelled so.
  std::string* headers;
  // From position 10 (after "HTTP/1.1 ") up to the first CR LF at or after it; empty without one.
  std::string* status;
  // Emptied, then the cookie items of the "Set-Cookie" lines as CollectCookieLine collects
  // them, for FinishCookies to finish.
  std::string* cookies;
  // The value of each line that starts with "Location: " (letter case ignored), the last one
  // staying; untouched without such a line.
  std::string* location;
};

// Reads `raw` line by line, dispatching pending window messages once per line.
void ReadResponseHeaders(std::string_view raw, const ResponseHeaderOutputs& out);

}  // namespace tuxia
