/*
 * Fills a completed request's outputs from the raw headers line by line, dispatching messages per
 * line.
 */
#include "net/response_headers.h"

#include "net/cookies.h"
#include "platform/pending_messages.h"
#include "text/text.h"

namespace tuxia {

void ReadResponseHeaders(std::string_view raw, const ResponseHeaderOutputs& out) {
  *out.headers = raw;
  if (out.status) {
    // Position 10 skips "HTTP/1.1 "; no CR LF leaves the status empty.
    const int lineEnd = FindText(raw, "\r\n", 10);
    *out.status = lineEnd < 0 ? std::string() : TextMiddle(raw, 10, lineEnd - 10);
  }
  *out.headers = ReplaceText(*out.headers, "Set-Cookie", "Set-Cookie");
  out.cookies->clear();
  for (const std::string& line : SplitText(*out.headers, "\r\n")) {
    CollectCookieLine(line, *out.cookies);
    if (FindText(line, "Location: ", 1, true) == 1) *out.location = line.substr(10);
    platform::ProcessPendingMessages();
  }
}

}  // namespace tuxia
