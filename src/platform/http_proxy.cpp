#include "platform/http_proxy.h"

#include <algorithm>
#include <cstdint>

#include "platform/http_syntax.h"

namespace tuxia::platform {

std::unique_ptr<HttpSession> HttpSession::Open(std::string_view proxies) {
  auto session = std::unique_ptr<HttpSession>(new HttpSession());
  std::size_t start = 0;
  while (start < proxies.size()) {
    // With no further separator, find_first_of gives npos and min clamps it to the end, so the
    // last entry runs to the end and start then passes the size, ending the loop.
    const std::size_t end = std::min(proxies.find_first_of("; \t", start), proxies.size());
    std::string_view entry = proxies.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    std::string_view scheme;
    if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
      scheme = entry.substr(0, equals);
      entry = entry.substr(equals + 1);
      if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
        continue;  // proxies of other schemes serve nothing we send
      }
    }
    if (StartsWithIgnoringCase(entry, "http://")) entry.remove_prefix(7);
    std::string_view host;
    std::string_view port;
    std::uint16_t number = 80;
    // One bad entry fails the whole list, even after good ones; "a:0" or "a:" gives null.
    if (!SplitHostPort(entry, &host, &port) || (!port.empty() && !ParsePort(port, &number))) {
      return nullptr;
    }
    const std::string server = "http://" + std::string(host) + ":" + std::to_string(number);
    const bool forPlain = scheme.empty() || EqualsIgnoringCase(scheme, "http");
    const bool forSecure = scheme.empty() || EqualsIgnoringCase(scheme, "https");
    if (forPlain && session->plain_.empty()) session->plain_ = server;
    if (forSecure && session->secure_.empty()) session->secure_ = server;
  }
  return session;
}

std::string HttpSession::ProxyFor(bool secure) const { return secure ? secure_ : plain_; }

}  // namespace tuxia::platform
