#pragma once
// The HTTP client's session: the proxies its requests go through.
#include <memory>
#include <string>
#include <string_view>

namespace tuxia::platform {

class HttpSession {
 public:
  // `proxies` is a WinHttp-style list of "[scheme=][http://]host[:port]" entries separated by
  // ";" or spaces; an entry with "http=" or "https=" serves only that scheme, a port left out is
  // 80. Empty: no proxy, whatever the environment says. Null for a malformed list.
  [[nodiscard]] static std::unique_ptr<HttpSession> Open(std::string_view proxies);
  // The proxy for an address of that scheme, as curl takes it ("http://host:port"), or empty.
  [[nodiscard]] std::string ProxyFor(bool secure) const;

 private:
  std::string plain_;
  std::string secure_;
};

}  // namespace tuxia::platform
