// A server that closes a kept-alive connection just as the next request arrives on it: every
// request still gets the whole page.
#include <gtest/gtest.h>

#include <string>

#include "local_servers.h"
#include "net/web_request.h"

namespace tuxia {
namespace {

TEST(ConnectionReuse, ARequestOnAConnectionClosedUnderItIsSentAgain) {
  const std::string page(5000, 'p');
  test::ReuseClosingServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: Keep-Alive\r\n"
      "Keep-Alive: timeout=5, max=5\r\n\r\n" +
      page);
  for (int i = 0; i < 50; ++i) {
    std::string status;
    WebRequestArgs args;
    args.statusText = &status;
    ASSERT_EQ(WebRequest(server.Url("/page.html"), args), page) << "request " << i;
    ASSERT_EQ(status, "200 OK") << "request " << i;
  }
  // The connections were reused, and closed under the request that reused them.
  EXPECT_GT(server.dropped(), 0);
}

}  // namespace
}  // namespace tuxia
