#pragma once
// The simple internet client that image downloads go through, the stand-in for WinINet: one
// session per thread, made at the thread's first download and kept until the thread ends, that
// fetches an address with a plain HTTP/1.0 GET and hands back the body. It takes its connections
// from the thread's HTTP pool, where the page requests leave theirs open.
#include <string_view>

#include "platform/types.h"

namespace tuxia::platform {

// GET of `address` (http or https, no fragment expected), its target put on the wire by
// WireTarget like the page requests' targets (a space goes out as %20). The request carries the
// session's agent name "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", "Accept: */*", no
// referrer and no-cache headers; nothing is cached. Redirects are followed and the status is not
// judged: whatever body arrives is the result. Empty when the address cannot be parsed or the
// connection or request fails; the bytes read so far when the transfer breaks midway, or the
// first 256 MiB of a longer body. A request that a kept-alive connection lost unanswered (the
// server closed it unseen) is sent once more on a new connection; a connection that could not be
// made (refused, no address for the name, no answer in time) is not tried again. The thread's
// transfer watch hears the request and its status (a StatusWatch gives it to a caller), and an
// abandoned thread's transfer ends at once (transfer_abandon.h). Window messages are not
// dispatched while it runs; it reports its progress (ReportTransferProgress). A body that the
// thread's watch refuses room to grow is dropped: the result is empty, the transfer failed.
[[nodiscard]] Bytes InternetGetBytes(std::string_view address);

}  // namespace tuxia::platform
