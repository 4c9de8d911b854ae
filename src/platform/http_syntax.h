#pragma once
// The small pieces of HTTP syntax that the client's address, proxy-list and header checks share.
#include <cstdint>
#include <string_view>

namespace tuxia::platform {

// ASCII letters compare without case; every other byte must be equal.
[[nodiscard]] bool EqualsIgnoringCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
// RFC 9110 token characters: header names and methods.
[[nodiscard]] bool IsToken(std::string_view text);
[[nodiscard]] bool HoldsLineBreakOrZero(std::string_view text);
// "1".."65535" only.
[[nodiscard]] bool ParsePort(std::string_view text, std::uint16_t* port);
// Splits "host[:port]" (host possibly a bracketed IPv6 literal).
[[nodiscard]] bool SplitHostPort(std::string_view authority, std::string_view* host,
                                 std::string_view* port);

}  // namespace tuxia::platform
