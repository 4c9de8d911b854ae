// What a web request puts on the wire, byte for byte, as a scripted server receives it.
// Besides the caller's header text only Host, Content-Length and Authorization go out.
#include <gtest/gtest.h>

#include "local_servers.h"
#include "net/web_request.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

using test::ScriptedServer;

// The six default header lines in the order they follow Host on the wire; tests splice this text
// whole into their expected requests, so any change here changes every expected byte string below.
constexpr std::string_view kSixDefaults =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n";

// A canned 200 reply with the two-byte body "ok" and Connection: close; each ScriptedServer built
// from it answers every request with these bytes.
constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Fixture with one fresh scripted server per test: Sent runs one WebRequest against it and returns
// the raw request bytes, and Host builds the Host line that request must carry for the server's
// port.
class Wire : public ::testing::Test {
 protected:
  // The one request the server saw for `url` (a path on the server) with `args`.
  std::string Sent(std::string_view path, const WebRequestArgs& args = {}) {
    std::string status;
    // args is const, so the statusText pointer goes on a copy; the caller's args stay untouched
    // and every Sent call can check the status line.
    WebRequestArgs withStatus = args;
    withStatus.statusText = &status;
    const std::string result = WebRequest(server_.Url(path), withStatus);
    // The "200 OK" status shows the canned reply came back, so the bytes compared afterwards
    // belong to a completed exchange.
    EXPECT_EQ(status, "200 OK");
    const std::vector<std::string> requests = server_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // On an empty list the count check has already failed; returning an empty string keeps the
    // caller's comparison from reading past the end.
    return requests.empty() ? std::string() : requests.back();
  }
  std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n"; }

  // Built anew for each test from kAnswer, so Requests() starts empty and Sent's count of one
  // holds.
  ScriptedServer server_{std::string(kAnswer)};
};

// With nothing set in args, the wire carries the request line with the path and query as given,
// then Host, the six defaults and the blank line, with no Content-Length.
TEST_F(Wire, DefaultsAreTheRequestLineHostAndTheSixLines) {
  EXPECT_EQ(Sent("/list/1.html?k=%CB%D8"),
            "GET /list/1.html?k=%CB%D8 HTTP/1.1\r\n" + Host() + std::string(kSixDefaults) + "\r\n");
}

// A URL whose path is empty but which has a query goes out with "/" before the "?" and the query
// text unchanged.
TEST_F(Wire, AQueryWithoutPathAsksForTheRootAndKeepsTheQuery) {
  const std::string sent = Sent("?m=search&a=pinYin&keyword=%CB%D8");
  EXPECT_TRUE(sent.starts_with("GET /?m=search&a=pinYin&keyword=%CB%D8 HTTP/1.1\r\n")) << sent;
}

// One row of MethodsAndBodies: the method number set in WebRequestArgs, the body to send, and the
// expected request line and trailing bytes.
struct MethodCase {
  int method;
  std::string_view postData;
  std::string_view requestLine;
  std::string_view tail;  // after the six lines
};

TEST_F(Wire, MethodsAndBodies) {
  // Per the rows, 0 gives GET, 1 POST, 2 HEAD and 3 PUT, while 9 and -1 fall back to GET; any
  // non-empty body adds Content-Length after the defaults whatever the method, e.g. "a=1&b=%D6%D0"
  // counts 12 bytes, and POST sends Content-Length: 0 even with no body.
  const MethodCase cases[] = {
      {1, "a=1&b=%D6%D0", "POST /f HTTP/1.1\r\n", "Content-Length: 12\r\n\r\na=1&b=%D6%D0"},
      {1, "", "POST /f HTTP/1.1\r\n", "Content-Length: 0\r\n\r\n"},
      {3, "k=v", "PUT /f HTTP/1.1\r\n", "Content-Length: 3\r\n\r\nk=v"},
      {0, "q=1", "GET /f HTTP/1.1\r\n", "Content-Length: 3\r\n\r\nq=1"},
      {2, "x=1", "HEAD /f HTTP/1.1\r\n", "Content-Length: 3\r\n\r\nx=1"},
      {9, "", "GET /f HTTP/1.1\r\n", "\r\n"},
      {-1, "", "GET /f HTTP/1.1\r\n", "\r\n"},
  };
  for (const MethodCase& c : cases) {
    // A fresh server per row, so Requests() holds only this row's request; the fixture's server_
    // goes unused here.
    ScriptedServer server{std::string(kAnswer)};
    WebRequestArgs args;
    args.method = c.method;
    args.postData = c.postData;
    (void)WebRequest(server.Url("/f"), args);
    // Streaming c.method names the failing row in the test output.
    ASSERT_EQ(server.Requests().size(), 1u) << c.method;
    EXPECT_EQ(server.Requests()[0], std::string(c.requestLine) +
                                        "Host: 127.0.0.1:" + std::to_string(server.port()) +
                                        "\r\n" + std::string(kSixDefaults) + std::string(c.tail))
        << c.method;
  }
}

// The reply announces five body bytes but sends none; WebRequest returns an empty string, the
// status still reads 200 OK, and the request carries no body or Content-Length.
TEST_F(Wire, HeadSendsTheHeadersOnly) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
  WebRequestArgs args;
  args.method = 2;
  std::string status;
  args.statusText = &status;
  EXPECT_EQ(WebRequest(server.Url("/h"), args), "");
  EXPECT_EQ(status, "200 OK");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "HEAD /h HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                std::string(kSixDefaults) + "\r\n");
}

// Caller lines go right after Host and before the defaults; a caller line named like a default,
// here "user-agent" in lower case, drops that default, and the final caller line without CRLF
// still gets one.
TEST_F(Wire, ExtraHeadersComeFirstAndStopTheirDefaults) {
  WebRequestArgs args;
  args.extraHeaders = "X-Token: t\r\nuser-agent: Mine\r\nReferer: http://a/";
  EXPECT_EQ(Sent("/", args), "GET / HTTP/1.1\r\n" + Host() +
                                 "X-Token: t\r\nuser-agent: Mine\r\nReferer: http://a/\r\n"
                                 "Accept: text/html, application/xhtml+xml, */*\r\n"
                                 "Accept-Encoding: gbk, GB2312\r\n"
                                 "Accept-Language: zh-cn\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\n"
                                 "Cache-Control: no-cache\r\n\r\n");
}

TEST_F(Wire, ALineOfTheSameNameReplacesTheEarlierOne) {
  // The lower-case content type does not stop the default line, which then replaces it.
  WebRequestArgs args;
  args.extraHeaders = "content-type: text/plain\r\n";
  // The replacing line keeps the slot of the line it replaced, so Content-Type sits right after
  // Host and the other five defaults follow in their usual order without it.
  EXPECT_EQ(Sent("/", args), "GET / HTTP/1.1\r\n" + Host() +
                                 "Content-Type: application/x-www-form-urlencoded\r\n"
                                 "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT "
                                 "6.1; WOW64; Trident/5.0)\r\n"
                                 "Accept: text/html, application/xhtml+xml, */*\r\n"
                                 "Accept-Encoding: gbk, GB2312\r\n"
                                 "Accept-Language: zh-cn\r\n"
                                 "Cache-Control: no-cache\r\n\r\n");
}

// Supplied cookies, here GBK bytes from Gbk, go out unchanged as one Cookie line after the six
// defaults and before the blank line.
TEST_F(Wire, SuppliedCookiesGoLastAndACallersCookieLineWins) {
  std::string cookies = Gbk("a=1; name=图匣");
  WebRequestArgs args;
  args.cookies = &cookies;
  EXPECT_EQ(Sent("/", args), "GET / HTTP/1.1\r\n" + Host() + std::string(kSixDefaults) +
                                 "Cookie: " + Gbk("a=1; name=图匣") + "\r\n\r\n");
}

// Only searches the sent bytes, so it needs no fixture: the caller's Cookie line is sent and the
// supplied "a=1" appears nowhere in the request.
TEST(WireCookies, ACallersCookieLineWinsOverSuppliedCookies) {
  ScriptedServer server{std::string(kAnswer)};
  std::string cookies = "a=1";
  WebRequestArgs args;
  args.cookies = &cookies;
  args.extraHeaders = "Cookie: mine=2";
  (void)WebRequest(server.Url("/"), args);
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string sent = server.Requests()[0];
  EXPECT_NE(sent.find("\r\nCookie: mine=2\r\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("a=1"), std::string::npos) << sent;
}

// With both a user name and a password set, an Authorization: Basic line goes between Host and the
// defaults.
TEST_F(Wire, ServerCredentialsNeedBothTexts) {
  WebRequestArgs args;
  args.userName = "user";
  args.password = "secret";
  // base64("user:secret")
  EXPECT_EQ(Sent("/", args), "GET / HTTP/1.1\r\n" + Host() +
                                 "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n" +
                                 std::string(kSixDefaults) + "\r\n");
}

// A user name alone sends no Authorization line, and the request still completes with 200 OK.
TEST(WireCredentials, AUserNameWithoutPasswordSendsNoCredentials) {
  ScriptedServer server{std::string(kAnswer)};
  WebRequestArgs args;
  args.userName = "user";
  std::string status;
  args.statusText = &status;
  (void)WebRequest(server.Url("/"), args);
  EXPECT_EQ(status, "200 OK");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].find("Authorization"), std::string::npos);
}

// The header text ends in CRLF, yet only "X-A: 1" goes out: the empty rest after the last CRLF
// adds no blank line that would end the headers early.
TEST_F(Wire, AnEmptyLineInTheHeaderTextIsNotSent) {
  WebRequestArgs args;
  args.extraHeaders = "X-A: 1\r\n";
  EXPECT_EQ(Sent("/", args),
            "GET / HTTP/1.1\r\n" + Host() + "X-A: 1\r\n" + std::string(kSixDefaults) + "\r\n");
}

// Through a proxy the request line carries the absolute URL, Host names the target site without a
// port, proxy credentials go as Proxy-Authorization before the defaults, and the reply body "ok"
// still reaches the caller.
TEST(WireProxy, AProxyGetsTheWholeAddressAndItsCredentials) {
  // The scripted server plays the proxy: it sees the request as a proxy does.
  ScriptedServer proxy{std::string(kAnswer)};
  // The proxy setting is host:port text naming the scripted server on loopback.
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  WebRequestArgs args;
  args.proxy = address;
  args.proxyUser = "puser";
  args.proxyPassword = "ppass";
  std::string status;
  args.statusText = &status;
  EXPECT_EQ(WebRequest("http://site.test/list?p=2", args), "ok");
  EXPECT_EQ(status, "200 OK");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // base64("puser:ppass")
  EXPECT_EQ(proxy.Requests()[0],
            "GET http://site.test/list?p=2 HTTP/1.1\r\nHost: site.test\r\n"
            "Proxy-Authorization: Basic cHVzZXI6cHBhc3M=\r\n" +
                std::string(kSixDefaults) + "\r\n");
}

}  // namespace
}  // namespace tuxia
