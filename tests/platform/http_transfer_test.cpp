// Which response of a transfer is the last one, the one whose headers and body the caller gets.
#include "platform/http_transfer.h"

#include <gtest/gtest.h>

namespace tuxia::platform {
namespace {

TEST(HttpTransfer, TheLastResponseIsNeitherInterimNorARedirectThatIsFollowed) {
  struct Case {
    std::string_view headers;
    bool follow;
    bool last;
  };
  // The rule curl follows redirects by: a 3xx with a Location that is not blank.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", true, true},
      {"HTTP/1.1 100 Continue\r\n\r\n", true, false},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n", false, false},
      {"HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n", true, false},
      {"HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n", false, true},
      {"HTTP/1.1 300 Multiple Choices\r\nlocation:/next\r\n\r\n", true, false},
      {"HTTP/1.1 399 Odd\r\nLOCATION: /next\r\n\r\n", true, false},
      {"HTTP/1.1 302 Found\r\nLocation: \t\r\n\r\n", true, true},
      {"HTTP/1.1 302 Found\r\nLocation:\r\nLocation: /next\r\n\r\n", true, false},
      {"HTTP/1.1 301 Moved Permanently\r\n\r\n", true, true},
      {"HTTP/1.1 302 Found\r\nX-Location: /next\r\n\r\n", true, true},
      {"HTTP/1.1 404 Not Found\r\nLocation: /next\r\n\r\n", true, true},
      {"HTTP/1.1\r\n\r\n", true, true},
  };
  for (const Case& c : cases) {
    HttpRequest::Transfer transfer(HttpSlot{curl_easy_init(), curl_multi_init(), {}});
    transfer.follow = c.follow;
    transfer.headerText = c.headers;
    EXPECT_EQ(transfer.IsLastResponse(), c.last) << c.headers << " follow " << c.follow;
  }
}

}  // namespace
}  // namespace tuxia::platform
