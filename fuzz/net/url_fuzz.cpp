// Taking addresses apart and putting the request target on the wire. Checked for every address
// that cracks: the path starts with "/" (or is empty) and the extra part with "?" (or is
// empty), neither holds a fragment, and together they end the address without its fragment;
// the host holds no delimiter; the port is the address's own or the scheme's. The wire target
// escapes exactly the bytes a request line cannot carry, and the request path starts with "/".
// Input: the address.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/request_settings.h"
#include "platform/http_url.h"

namespace {

// Names the failed check before stopping, so that a finding reads at once.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d of %s\n", line, __FILE__);
  std::abort();
}

bool NeedsEscape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte >= 0x7F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  tuxia::platform::HttpUrlParts parts;
  if (!tuxia::platform::HttpCrackUrl(url, &parts)) return 0;

  const std::string_view plain = url.substr(0, url.find('#'));
  Check(parts.path.empty() || parts.path.front() == '/');
  Check(parts.extra.empty() || parts.extra.front() == '?');
  Check(parts.path.find_first_of("?#") == std::string::npos);
  Check(parts.extra.find('#') == std::string::npos);
  Check(plain.ends_with(parts.path + parts.extra));
  Check(!parts.host.empty() && parts.host.find_first_of("/?#@") == std::string::npos);
  // The host and port as the address writes them: after the scheme and any user part.
  std::string_view hostPort =
      plain.substr(0, plain.size() - parts.path.size() - parts.extra.size());
  hostPort.remove_prefix(hostPort.find("://") + 3);
  if (const std::size_t at = hostPort.rfind('@'); at != std::string_view::npos) {
    hostPort.remove_prefix(at + 1);
  }
  Check(hostPort.starts_with(parts.host));
  const std::string_view port = hostPort.substr(parts.host.size());
  if (port.empty()) {
    Check(parts.port == (parts.secure ? 443 : 80));
  } else {
    Check(port.front() == ':' && std::stoi(std::string(port.substr(1))) == parts.port);
  }

  const std::string target = parts.path + parts.extra;
  const std::string wire = tuxia::platform::WireTarget(target);
  std::size_t escaped = 0;
  for (const char c : target) escaped += NeedsEscape(c);
  Check(wire.size() == target.size() + 2 * escaped);
  for (const char c : wire) Check(!NeedsEscape(c));
  Check(tuxia::RequestPath(parts.path, parts.extra).starts_with("/"));
  return 0;
}
