#pragma once
// The simple internet client that image downloads go through (what WinINet is to the original
// program): one session per thread, made at the thread's first download and kept until the
// thread ends, that fetches an address with a plain HTTP/1.0 GET and hands back the body.
#include <string_view>

#include "platform/types.h"

namespace tuxia::platform {

// GET of `address` (http or https, no fragment expected). The request carries the session's
// agent name "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", "Accept: */*", no referrer
// and no-cache headers; nothing is cached. Redirects are followed and the status is not
// judged: whatever body arrives is the result. Empty when the address cannot be parsed or the
// connection or request fails; the bytes read so far when the transfer breaks midway, or the
// first 256 MiB of a longer body. A kept-alive connection that the server closed unseen is
// retried once on a new connection. Window messages are not processed while it runs.
[[nodiscard]] Bytes InternetGetBytes(std::string_view address);

}  // namespace tuxia::platform
