// The libcurl client layer on its own: setup rules and the operations of one exchange against a
// scripted server.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "local_servers.h"

namespace tuxia::platform {
namespace {

using test::ScriptedReply;
using test::ScriptedServer;

// A host must be non-empty and shorter than 256 characters, and port 0 is refused.
TEST(HttpConnection, NeedsAHostThatCanBeOne) {
  const auto session = HttpSession::Open("");
  ASSERT_NE(session, nullptr);
  EXPECT_NE(HttpConnection::Open(*session, "example.com", 80), nullptr);
  EXPECT_EQ(HttpConnection::Open(*session, "", 80), nullptr);
  EXPECT_EQ(HttpConnection::Open(*session, std::string(256, 'a'), 80), nullptr);
  EXPECT_EQ(HttpConnection::Open(*session, "example.com", 0), nullptr);
}

// Setup checks only: none of these tests calls Send, so port 9 on loopback is never contacted.
class HttpRequestSetup : public ::testing::Test {
 protected:
  std::unique_ptr<HttpRequest> Open(std::string_view method = "GET") {
    return HttpRequest::Open(*connection_, method, "/", false);
  }
  std::unique_ptr<HttpSession> session_ = HttpSession::Open("");
  std::unique_ptr<HttpConnection> connection_ = HttpConnection::Open(*session_, "127.0.0.1", 9);
};

// The method must be one token: empty text and text holding a space are refused, while a less
// common name such as PROPFIND passes.
TEST_F(HttpRequestSetup, MethodMustBeAToken) {
  EXPECT_NE(Open("GET"), nullptr);
  EXPECT_NE(Open("PROPFIND"), nullptr);
  EXPECT_EQ(Open(""), nullptr);
  EXPECT_EQ(Open("GET /x"), nullptr);
}

// Each of the four timeouts must be above zero; a zero first value or a negative last one is
// refused.
TEST_F(HttpRequestSetup, TimeoutsMustBePositive) {
  const auto request = Open();
  EXPECT_TRUE(request->SetTimeouts(1, 1, 1, 1));
  EXPECT_FALSE(request->SetTimeouts(0, 1000, 1000, 1000));
  EXPECT_FALSE(request->SetTimeouts(1000, 1000, 1000, -1));
}

// Basic credentials join user and password with a colon, so a colon is refused in the user name
// but allowed in the password; CR LF and NUL cannot go into a header line and are refused; an
// empty password is accepted.
TEST_F(HttpRequestSetup, BasicCredentialsThatCannotBeSentAreRefused) {
  const auto request = Open();
  EXPECT_TRUE(request->SetCredentials(HttpAuthTarget::kServer, "user", "pa:ss"));
  EXPECT_TRUE(request->SetCredentials(HttpAuthTarget::kProxy, "user", ""));
  EXPECT_FALSE(request->SetCredentials(HttpAuthTarget::kServer, "us:er", "x"));
  EXPECT_FALSE(request->SetCredentials(HttpAuthTarget::kProxy, "user\r\nX: 1", "x"));
  EXPECT_FALSE(request->SetCredentials(HttpAuthTarget::kServer, "user", std::string("a\0b", 3)));
}

// Empty text, empty lines and empty values are allowed; a line with no colon, an empty name, a
// space in the name or a bare LF ending is refused.
TEST_F(HttpRequestSetup, HeaderLinesMustBeNameColonValue) {
  const auto request = Open();
  EXPECT_TRUE(request->AddHeaders(""));
  EXPECT_TRUE(request->AddHeaders("A: 1\r\n\r\nB:2\r\nC:\r\n"));
  EXPECT_FALSE(request->AddHeaders("no colon here\r\n"));
  EXPECT_FALSE(request->AddHeaders(": empty name\r\n"));
  EXPECT_FALSE(request->AddHeaders("Bad Name: 1\r\n"));
  EXPECT_FALSE(request->AddHeaders("A: 1\nB: 2\r\n"));
}

// The exchange through the layer, with the request bytes as the server saw them.
struct Exchange {
  // Members are destroyed in reverse order, so the request goes before its connection and the
  // connection before its session.
  std::unique_ptr<HttpSession> session;
  std::unique_ptr<HttpConnection> connection;
  std::unique_ptr<HttpRequest> request;
};

// Opens session, connection and request in turn, each from the one before it.
Exchange Open(const ScriptedServer& server, std::string_view method, std::string_view path) {
  Exchange e;
  e.session = HttpSession::Open("");
  e.connection =
      HttpConnection::Open(*e.session, "127.0.0.1", static_cast<std::uint16_t>(server.port()));
  e.request = HttpRequest::Open(*e.connection, method, path, false);
  return e;
}

// Reads until QueryDataAvailable fails or reports zero bytes; broke is set only when ReadData
// fails, so a body cut short shows as broke along with the bytes read so far.
std::string ReadAll(HttpRequest& request, bool* broke) {
  std::string body;
  *broke = false;
  for (;;) {
    std::size_t available = 0;
    if (!request.QueryDataAvailable(&available) || available == 0) return body;
    std::size_t read = 0;
    // ReadData adds to body, which is why the returned string grows across passes; the read count
    // is not checked.
    if (!request.ReadData(body, available, &read)) {
      *broke = true;
      return body;
    }
  }
}

// Sends `body` and waits for the response headers.
bool SendAndReceive(HttpRequest& request, std::string_view body) {
  // ReceiveResponse runs only when Send succeeded.
  return request.Send({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}) &&
         request.ReceiveResponse();
}

TEST(HttpRequestExchange, HeadersReplaceByNameAndCurlAddsNothingOfItsOwn) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  Exchange e = Open(server, "POST", "/f?a=1");
  // Within added text a later line of the same name, in any case, replaces the earlier one and an
  // empty value removes it: x-one: 3 wins over X-One: 1 and the bare X-Two: deletes X-Two, while
  // the second AddHeaders call appends.
  ASSERT_TRUE(e.request->AddHeaders("X-One: 1\r\nX-Two: 2\r\nx-one: 3\r\nX-Two:\r\n"));
  ASSERT_TRUE(e.request->AddHeaders("X-Three: 4\r\n"));
  ASSERT_TRUE(SendAndReceive(*e.request, "k=v"));
  bool broke = true;
  EXPECT_EQ(ReadAll(*e.request, &broke), "ok");
  EXPECT_FALSE(broke);
  ASSERT_EQ(server.Requests().size(), 1u);
  // Only Host, the caller's lines and Content-Length are on the wire, none of the lines curl sends
  // by default, such as Accept.
  EXPECT_EQ(server.Requests()[0],
            "POST /f?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nx-one: 3\r\nX-Three: 4\r\nContent-Length: 3\r\n\r\nk=v");
  std::string headers;
  ASSERT_TRUE(e.request->QueryRawHeaders(&headers));
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n");
  EXPECT_FALSE(e.request->DisableRedirects());
  EXPECT_FALSE(e.request->AddHeaders("A: 1"));
}

// The bytes of one GET with a header of its own, made on a thread of its own (and so with a
// pool of its own), after warming that thread's client when asked.
std::string RequestOnNewThread(const ScriptedServer& server, bool warm, std::size_t* seenByWarm) {
  std::string bytes;
  // The thread is joined before returning, so bytes and seenByWarm are read only after it has
  // written them.
  std::thread([&] {
    if (warm) WarmHttpClient();
    *seenByWarm = server.Requests().size();
    Exchange e = Open(server, "GET", "/page?q=1");
    bool broke = true;
    if (e.request && e.request->AddHeaders("X-One: 1\r\n") && SendAndReceive(*e.request, "")) {
      ReadAll(*e.request, &broke);
    }
    const auto requests = server.Requests();
    // Only a request beyond that count belongs to this thread; otherwise bytes stays empty.
    if (requests.size() > *seenByWarm) bytes = requests.back();
  }).join();
  return bytes;
}

TEST(HttpRequestExchange, WarmingSendsNothingAndChangesNoByteOfTheFirstRequest) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  std::size_t before = 0;
  const std::string cold = RequestOnNewThread(server, false, &before);
  std::size_t seenByWarm = 0;
  const std::string warm = RequestOnNewThread(server, true, &seenByWarm);
  // One request seen means only the cold thread's GET, so warming sent nothing.
  EXPECT_EQ(seenByWarm, 1u) << "warming connected to the server";
  ASSERT_FALSE(cold.empty());
  // The warm thread's first request must match the cold one byte for byte.
  EXPECT_EQ(warm, cold);
  EXPECT_EQ(server.Requests().size(), 2u);
}

// Space, bytes above 0x7F and DEL in the target go out as %XX in upper-case hex, e.g. the space
// becomes %20, while "/" and "?" stay as they are.
TEST(HttpRequestExchange, TargetBytesOutsidePrintableAsciiArePercentEncoded) {
  ScriptedServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  Exchange e = Open(server, "GET", "/a b/\xD6\xD0?q=\x7F");
  ASSERT_TRUE(e.request->Send({}));
  ASSERT_TRUE(e.request->ReceiveResponse());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0].starts_with("GET /a%20b/%D6%D0?q=%7F HTTP/1.1\r\n"))
      << server.Requests()[0];
}

// A reply with bare LF line ends is handed back by QueryRawHeaders with CRLF ends, the closing
// blank line included.
TEST(HttpRequestExchange, LineEndsOfRawHeadersBecomeCrLf) {
  ScriptedServer server("HTTP/1.0 200 OK\nX-A: 1\nContent-Length: 1\n\nz");
  Exchange e = Open(server, "GET", "/");
  ASSERT_TRUE(e.request->Send({}));
  ASSERT_TRUE(e.request->ReceiveResponse());
  std::string headers;
  ASSERT_TRUE(e.request->QueryRawHeaders(&headers));
  EXPECT_EQ(headers, "HTTP/1.0 200 OK\r\nX-A: 1\r\nContent-Length: 1\r\n\r\n");
}

// A 100 Continue ahead of the final reply is skipped, and the raw headers are those of the 200.
TEST(HttpRequestExchange, InterimResponsesAreNotTheResponse) {
  ScriptedServer server(
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: "
      "close\r\n\r\nz");
  Exchange e = Open(server, "GET", "/");
  ASSERT_TRUE(e.request->Send({}));
  ASSERT_TRUE(e.request->ReceiveResponse());
  std::string headers;
  ASSERT_TRUE(e.request->QueryRawHeaders(&headers));
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n");
}

// Ten bytes are announced but three arrive before the close: ReadAll returns "abc" with broke set,
// while the headers stay readable.
TEST(HttpRequestExchange, ABreakAfterTheHeadersIsReportedByTheRead) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  Exchange e = Open(server, "GET", "/");
  ASSERT_TRUE(e.request->Send({}));
  ASSERT_TRUE(e.request->ReceiveResponse());
  bool broke = false;
  EXPECT_EQ(ReadAll(*e.request, &broke), "abc");
  EXPECT_TRUE(broke);
  std::string headers;
  EXPECT_TRUE(e.request->QueryRawHeaders(&headers));
}

TEST(HttpRequestExchange, HeadersBeyondTheBoundAreRefused) {
  std::string reply = "HTTP/1.1 200 OK\r\n";
  // Each filler line is 1,012 bytes, added until the reply passes kMaxHeaderBytes; ReceiveResponse
  // then fails and no raw headers are kept.
  const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
  while (reply.size() <= HttpRequest::kMaxHeaderBytes) reply += line;
  ScriptedServer server(reply + "Content-Length: 0\r\n\r\n");
  Exchange e = Open(server, "GET", "/");
  ASSERT_TRUE(e.request->Send({}));
  EXPECT_FALSE(e.request->ReceiveResponse());
  std::string headers;
  EXPECT_FALSE(e.request->QueryRawHeaders(&headers));
}

TEST(HttpRequestExchange, AHeadRequestCarriesItsBodyAndGetsNone) {
  // The reply announces a length but, as an answer to HEAD, carries no body.
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
  Exchange e = Open(server, "HEAD", "/h");
  ASSERT_TRUE(SendAndReceive(*e.request, "x=1"));
  bool broke = true;
  EXPECT_EQ(ReadAll(*e.request, &broke), "");
  EXPECT_FALSE(broke);
  // HEAD goes out with its body and Content-Length, and ReadAll returns nothing without a break
  // even though five bytes were announced.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"HEAD /h HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                        std::to_string(server.port()) +
                                                        "\r\nContent-Length: 3\r\n\r\nx=1"});
}

// Replies that hold their connection open after the headers, as a server answering HEAD may:
// waiting for the announced body would stall the request until its timeout.
ScriptedReply HeldOpen(std::string bytes) { return {std::move(bytes), true}; }

// A HEAD of "/h" with the body "x=1" and server credentials "u:p" sent to `server`.
Exchange SendHead(const ScriptedServer& server, std::string_view headers = "") {
  Exchange e = Open(server, "HEAD", "/h");
  // Timeouts of 5000 cap how long a held-open reply can stall the request.
  EXPECT_TRUE(e.request->SetTimeouts(5000, 5000, 5000, 5000));
  EXPECT_TRUE(e.request->SetCredentials(HttpAuthTarget::kServer, "u", "p"));
  EXPECT_TRUE(e.request->AddHeaders(headers));
  // Only sends; the caller runs ReceiveResponse, which follows any redirects.
  EXPECT_TRUE(e.request->Send({reinterpret_cast<const std::uint8_t*>("x=1"), 3}));
  return e;
}

// The 302 is followed to /next still as HEAD, with the Authorization line and the body kept, so
// both requests differ only in their path.
TEST(HttpRequestExchange, AHeadRequestWithABodyFollowsRedirectsKeepingBoth) {
  ScriptedServer server(
      {HeldOpen("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 5\r\n\r\n"),
       HeldOpen("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n")});
  Exchange e = SendHead(server);
  ASSERT_TRUE(e.request->ReceiveResponse());
  std::string headers;
  ASSERT_TRUE(e.request->QueryRawHeaders(&headers));
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
  const std::string rest = " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                           "\r\nAuthorization: Basic dTpw\r\nContent-Length: 3\r\n\r\nx=1";
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"HEAD /h" + rest, "HEAD /next" + rest}));
}

// The same 301 answers every request: the first request plus ten redirects makes 11, after which
// ReceiveResponse fails.
TEST(HttpRequestExchange, AHeadRequestWithABodyFollowsTenRedirectsAtMost) {
  ScriptedServer server(
      {HeldOpen("HTTP/1.1 301 Moved\r\nLocation: /again\r\nContent-Length: 5\r\n\r\n")});
  Exchange e = SendHead(server);
  EXPECT_FALSE(e.request->ReceiveResponse());
  EXPECT_EQ(server.Requests().size(), 11u);
}

// A 307 to another port drops the Basic credentials, the Cookie line and the caller's own
// authorization line, while X-Kept and the body go on.
TEST(HttpRequestExchange, CredentialsOfAHeadWithABodyStayWithTheirOrigin) {
  ScriptedServer other({HeldOpen("HTTP/1.1 204 No Content\r\n\r\n")});
  ScriptedServer server({HeldOpen("HTTP/1.1 307 Temporary Redirect\r\nLocation: " +
                                  other.Url("/x") + "\r\nContent-Length: 5\r\n\r\n")});
  Exchange e = SendHead(server, "Cookie: c=1\r\nX-Kept: 1\r\nauthorization: Bearer t");
  ASSERT_TRUE(e.request->ReceiveResponse());
  EXPECT_EQ(other.Requests(),
            std::vector<std::string>{
                "HEAD /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(other.port()) +
                "\r\nX-Kept: 1\r\nContent-Length: 3\r\n\r\nx=1"});
}

// A request sends only once; a second Send returns false.
TEST(HttpRequestExchange, SendTwiceFails) {
  ScriptedServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  Exchange e = Open(server, "GET", "/");
  ASSERT_TRUE(e.request->Send({}));
  EXPECT_FALSE(e.request->Send({}));
}

}  // namespace
}  // namespace tuxia::platform
