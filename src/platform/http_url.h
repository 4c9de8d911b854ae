#pragma once
// Addresses as the HTTP client takes them apart and puts the request target on the wire.
#include <cstdint>
#include <string>
#include <string_view>

namespace tuxia::platform {

struct HttpUrlParts {
  bool secure = false;  // https
  std::string host;
  std::uint16_t port = 0;  // the address's own port, else 80 or 443
  std::string path;        // from the first "/" of the address; may be empty
  std::string extra;       // the query with its leading "?"; may be empty
};
// Parses an http or https address as it stands (nothing is escaped or unescaped). A fragment is
// dropped. False for any other scheme, a missing host or a bad port.
[[nodiscard]] bool HttpCrackUrl(std::string_view url, HttpUrlParts* parts);

// The request target as it goes on the wire: bytes a request line cannot carry are
// percent-encoded, everything else stays as the caller wrote it. Both clients put their targets
// on the wire by this one rule.
[[nodiscard]] std::string WireTarget(std::string_view path);
// The address with its request target (from the first "/", "?" or "#" after the host) put
// through WireTarget; scheme and authority stay as they are. Without "://" it is returned as is.
[[nodiscard]] std::string WireAddress(std::string_view address);

// `reference` (a redirect's Location) resolved against the absolute `base` as curl resolves the
// redirects it follows; empty when it cannot be.
[[nodiscard]] std::string ResolveReference(const std::string& base, std::string_view reference);
// True when both addresses have the same scheme, host (letter case ignored) and port.
[[nodiscard]] bool SameOrigin(std::string_view a, std::string_view b);

}  // namespace tuxia::platform
