// The image download client against a scripted server that records the request bytes, beside
// the page requests' HTTP client on the same addresses.
#include "platform/internet_client.h"

#include <gtest/gtest.h>

#include "local_servers.h"
#include "platform/http_client.h"

namespace tuxia::platform {
namespace {

using test::ScriptedServer;

// The request target of the first request line in `request`.
std::string TargetOf(const std::string& request) {
  const std::size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(" HTTP/") - start);
}

std::string HttpClientTarget(std::string_view path) {
  ScriptedServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  const auto session = HttpSession::Open("");
  const auto connection =
      HttpConnection::Open(*session, "127.0.0.1", static_cast<std::uint16_t>(server.port()));
  const auto request = HttpRequest::Open(*connection, "GET", path, false);
  if (!request || !request->Send({}) || !request->ReceiveResponse()) return "(no exchange)";
  return server.Requests().empty() ? "(no request)" : TargetOf(server.Requests()[0]);
}

TEST(InternetGetBytes, PutsTheTargetOnTheWireAsTheHttpClientDoes) {
  struct Case {
    std::string_view target;
    std::string_view wire;
  };
  const Case cases[] = {
      {"/img/a b.png", "/img/a%20b.png"},
      {"/img/a%20b.png", "/img/a%20b.png"},
      {"/\xD6\xD0.png?k=\xB0\xA1", "/%D6%D0.png?k=%B0%A1"},
      {"/a\tb?q=1 2", "/a%09b?q=1%202"},
      {"/x\x7F", "/x%7F"},
  };
  for (const Case& c : cases) {
    ScriptedServer server("HTTP/1.0 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\npng");
    EXPECT_EQ(InternetGetBytes(server.Url(c.target)), (Bytes{'p', 'n', 'g'})) << c.target;
    const std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(requests.size(), 1u) << c.target;
    if (!requests.empty()) EXPECT_EQ(TargetOf(requests[0]), c.wire) << c.target;
    EXPECT_EQ(HttpClientTarget(c.target), c.wire) << c.target;
  }
}

}  // namespace
}  // namespace tuxia::platform
