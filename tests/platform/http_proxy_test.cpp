// Proxy lists as an HTTP session reads them.
#include "platform/http_proxy.h"

#include <gtest/gtest.h>

namespace tuxia::platform {
namespace {

// One row of the table: the proxy list given to HttpSession::Open, whether the open succeeds, and
// the proxy expected for plain and secure requests, where an empty string means none.
struct ProxyCase {
  std::string_view list;
  bool ok;
  std::string_view plain;
  std::string_view secure;
};

// In these cases a bare entry serves both schemes and a "scheme=" entry serves only its own. A
// missing port reads as 80, and an entry for another scheme, such as ftp, is passed over. An empty
// value or port, or a port above 65535, makes the open fail.
TEST(HttpSession, ProxyListsServeTheirSchemes) {
  const ProxyCase cases[] = {
      {"", true, "", ""},
      {"10.0.0.1:3128", true, "http://10.0.0.1:3128", "http://10.0.0.1:3128"},
      {"http=10.0.0.1:3128", true, "http://10.0.0.1:3128", ""},
      {"https=s:1;http=p:2", true, "http://p:2", "http://s:1"},
      {"proxy", true, "http://proxy:80", "http://proxy:80"},
      {"http=http://p:8", true, "http://p:8", ""},
      {"ftp=f:21 all:9", true, "http://all:9", "http://all:9"},
      {"[::1]:3128", true, "http://[::1]:3128", "http://[::1]:3128"},
      {"http=", false, "", ""},
      {"p:99999", false, "", ""},
      {"p:", false, "", ""},
  };
  for (const ProxyCase& c : cases) {
    const auto session = HttpSession::Open(c.list);
    ASSERT_EQ(session != nullptr, c.ok) << c.list;
    // The proxies are read only when the open succeeds.
    if (!session) continue;
    EXPECT_EQ(session->ProxyFor(false), c.plain) << c.list;
    EXPECT_EQ(session->ProxyFor(true), c.secure) << c.list;
  }
}

}  // namespace
}  // namespace tuxia::platform
