// The read loop of a web request: a broken transfer and an oversized body both write the 713
// text and keep what was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "local_servers.h"
#include "net/exchange.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

using platform::HttpConnection;
using platform::HttpRequest;
using platform::HttpSession;
using test::HttpServer;
using test::ScriptedServer;

struct Read {
  std::string body;
  std::string status = "untouched";
  bool cut = false;
};

// The body of a GET of "/" on 127.0.0.1:`port`, read with `limit`, or with the read loop's own
// limit when there is none.
Read ReadFrom(int port, std::optional<std::size_t> limit) {
  const auto session = HttpSession::Open("");
  const auto connection =
      HttpConnection::Open(*session, "127.0.0.1", static_cast<std::uint16_t>(port));
  const auto request = HttpRequest::Open(*connection, "GET", "/", false);
  Read read;
  EXPECT_TRUE(request->Send({}));
  EXPECT_TRUE(request->ReceiveResponse());
  if (limit) {
    read.cut = ReadBody(*request, read.body, read.status, *limit);
  } else {
    read.cut = ReadBody(*request, read.body, read.status);
  }
  return read;
}

Read ReadFrom(const ScriptedServer& server, std::size_t limit) {
  return ReadFrom(server.port(), limit);
}

std::string Reply(std::size_t announced, std::size_t sent) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) +
         "\r\nConnection: close\r\n\r\n" + std::string(sent, 'b');
}

TEST(ReadBody, ACompleteBodyLeavesTheStatus) {
  ScriptedServer server(Reply(5000, 5000));
  const Read read = ReadFrom(server, kMaxBodyBytes);
  EXPECT_EQ(read.body, std::string(5000, 'b'));
  EXPECT_EQ(read.status, "untouched");
}

TEST(ReadBody, ABrokenTransferWrites713AndKeepsTheBytes) {
  ScriptedServer server(Reply(5000, 1200));
  const Read read = ReadFrom(server, kMaxBodyBytes);
  EXPECT_EQ(read.body, std::string(1200, 'b'));
  EXPECT_EQ(read.status, Gbk("713 读取数据失败!"));
  EXPECT_FALSE(read.cut);
}

TEST(ReadBody, ABodyBeyondTheLimitIsCutThere) {
  ScriptedServer server(Reply(1000, 1000));
  const Read read = ReadFrom(server, 100);
  EXPECT_EQ(read.body, std::string(100, 'b'));
  EXPECT_EQ(read.status, Gbk("713 读取数据失败!"));
  EXPECT_TRUE(read.cut);
}

TEST(ReadBody, ABodyOfExactlyTheLimitIsWhole) {
  ScriptedServer server(Reply(1000, 1000));
  const Read read = ReadFrom(server, 1000);
  EXPECT_EQ(read.body, std::string(1000, 'b'));
  EXPECT_EQ(read.status, "untouched");
  EXPECT_FALSE(read.cut);
}

// Byte `offset` of the endless body below: a period of 251 never lines up with the sizes in
// which the body travels, so a piece lost or read twice shows.
char BodyByte(std::size_t offset) { return static_cast<char>('a' + offset % 251 % 26); }

constexpr std::size_t kQuarterGibibyte = std::size_t{256} << 20;
constexpr std::size_t kPiece = 64 << 10;

TEST(ReadBody, ABodyPastAQuarterGibibyteIsCutThere) {
  // The server makes the body piece by piece as it sends it, so only the client holds it whole.
  HttpServer server([](httplib::Server& routes) {
    routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          kQuarterGibibyte + kPiece, "application/octet-stream",
          [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::string piece(std::min(length, kPiece), '\0');
            for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = BodyByte(offset + i);
            return sink.write(piece.data(), piece.size());
          });
    });
  });
  const Read read = ReadFrom(server.port(), std::nullopt);
  EXPECT_EQ(read.status, Gbk("713 读取数据失败!"));
  ASSERT_EQ(read.body.size(), kQuarterGibibyte);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < read.body.size(); ++i) wrong += read.body[i] != BodyByte(i);
  EXPECT_EQ(wrong, 0u) << "bytes that differ from the ones sent";
}

}  // namespace
}  // namespace tuxia
