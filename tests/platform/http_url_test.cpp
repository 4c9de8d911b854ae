// Addresses as the HTTP client takes them apart.
#include "platform/http_url.h"

#include <gtest/gtest.h>

#include <string>

namespace tuxia::platform {
namespace {

// The parts are listed in order: secure, host, port, path, and extra, which holds the query with
// its '?'.
struct CrackCase {
  std::string_view url;
  bool ok;
  HttpUrlParts parts;
};

// The scheme matches without case, while the host keeps its case as written. The default port is
// 80 or 443 by scheme. The path is empty when absent, and the fragment is dropped. User info is
// stripped, and percent escapes stay as they are. No scheme, a scheme other than http or https, an
// empty host, or a bad port fails.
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

// Control bytes, space, DEL and every byte above 0x7F become %XX with uppercase hex. Other
// printable ASCII passes through, so "%", "?" and "#" are kept and an existing escape is not
// encoded twice.
TEST(WireTarget, EncodesOnlyTheBytesARequestLineCannotCarry) {
  struct Case {
    std::string_view target;
    std::string_view wire;
  };
  // The edges of printable ASCII; a "%" already there and the marks of a target stay.
  const Case cases[] = {
      {std::string_view("\0", 1), "%00"},
      {"\x1F", "%1F"},
      {" ", "%20"},
      {"!", "!"},
      {"~", "~"},
      {"\x7F", "%7F"},
      {"\x80", "%80"},
      {"\xFF", "%FF"},
      {"/a%2F?b=c&d#e", "/a%2F?b=c&d#e"},
  };
  for (const Case& c : cases) EXPECT_EQ(WireTarget(c.target), c.wire) << c.target;
}

// The scheme and authority are copied as written, user info included. The rest, fragment included,
// is encoded. Text that is not an address comes back unchanged.
TEST(WireAddress, PutsOnlyTheTargetThroughTheRule) {
  struct Case {
    std::string_view address;
    std::string_view wire;
  };
  const Case cases[] = {
      {"http://user@h:81/a b?c d#e f", "http://user@h:81/a%20b?c%20d#e%20f"},
      {"https://h?q=\xD6\xD0", "https://h?q=%D6%D0"},
      {"http://h", "http://h"},
      {"http://h#a b", "http://h#a%20b"},
      {"no address", "no address"},
  };
  for (const Case& c : cases) EXPECT_EQ(WireAddress(c.address), c.wire) << c.address;
}

TEST(ResolveReference, ResolvesARedirectAsCurlDoes) {
  struct Case {
    std::string_view reference;
    std::string_view resolved;
  };
  // The base has both a port and a query, so each case shows whether it is kept or dropped.
  const std::string base = "http://h:81/a/b?q=1";
  // A relative path replaces the last segment and ".." climbs one level. "//" keeps only the
  // scheme, and an absolute address replaces everything. The base's query never survives.
  const Case cases[] = {
      {"/next", "http://h:81/next"},
      {"c?r=2", "http://h:81/a/c?r=2"},
      {"../x", "http://h:81/x"},
      {"//other/p", "http://other/p"},
      {"https://s/", "https://s/"},
      {"/a b\xD6", "http://h:81/a%20b%d6"},  // curl's hex digits, as on the redirects it follows
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveReference(base, c.reference), c.resolved) << c.reference;
  // An unparseable base yields an empty result even for an absolute path.
  EXPECT_EQ(ResolveReference("not an address", "/x"), "");
}

// The host compares without case, and an omitted port equals the scheme's default. User info, path
// and query are ignored. An address that cannot be parsed matches nothing.
TEST(SameOrigin, NeedsSchemeHostAndPortAlike) {
  EXPECT_TRUE(SameOrigin("http://h/a", "http://H:80/b?c"));
  EXPECT_TRUE(SameOrigin("https://u@h/a", "https://h:443/"));
  EXPECT_FALSE(SameOrigin("http://h/a", "https://h/a"));
  EXPECT_FALSE(SameOrigin("http://h/a", "http://h:81/a"));
  EXPECT_FALSE(SameOrigin("http://h/a", "http://g/a"));
  EXPECT_FALSE(SameOrigin("http://h/a", "not an address"));
}

}  // namespace
}  // namespace tuxia::platform
