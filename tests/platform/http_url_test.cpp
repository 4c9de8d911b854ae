// Addresses as the HTTP client takes them apart.
#include "platform/http_url.h"

#include <gtest/gtest.h>

namespace tuxia::platform {
namespace {

struct CrackCase {
  std::string_view url;
  bool ok;
  HttpUrlParts parts;
};

TEST(HttpCrackUrl, Table) {
  const CrackCase cases[] = {
      {"http://example.com/a/b.html?x=1&y=2",
       true,
       {false, "example.com", 80, "/a/b.html", "?x=1&y=2"}},
      {"https://example.com", true, {true, "example.com", 443, "", ""}},
      {"HTTP://Example.com:8080/", true, {false, "Example.com", 8080, "/", ""}},
      {"http://example.com?m=search", true, {false, "example.com", 80, "", "?m=search"}},
      {"http://example.com/p#frag", true, {false, "example.com", 80, "/p", ""}},
      {"http://example.com/p?q#frag", true, {false, "example.com", 80, "/p", "?q"}},
      {"http://user:pw@example.com:81/p", true, {false, "example.com", 81, "/p", ""}},
      {"http://[::1]:8443/x", true, {false, "[::1]", 8443, "/x", ""}},
      {"http://h/%E4%B8%AD?k=%D6%D0", true, {false, "h", 80, "/%E4%B8%AD", "?k=%D6%D0"}},
      {"", false, {}},
      {"example.com/path", false, {}},
      {"ftp://example.com/", false, {}},
      {"http://", false, {}},
      {"http:///path", false, {}},
      {"http://host:/", false, {}},
      {"http://host:0/", false, {}},
      {"http://host:65536/", false, {}},
      {"http://host:80x/", false, {}},
      {"http://[::1/", false, {}},
  };
  for (const CrackCase& c : cases) {
    HttpUrlParts parts;
    ASSERT_EQ(HttpCrackUrl(c.url, &parts), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parts.secure, c.parts.secure) << c.url;
    EXPECT_EQ(parts.host, c.parts.host) << c.url;
    EXPECT_EQ(parts.port, c.parts.port) << c.url;
    EXPECT_EQ(parts.path, c.parts.path) << c.url;
    EXPECT_EQ(parts.extra, c.parts.extra) << c.url;
  }
}

}  // namespace
}  // namespace tuxia::platform
