// The pieces of HTTP syntax that addresses, proxy lists and header lines are checked with.
#include "platform/http_syntax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace tuxia::platform {
namespace {

// Length counts as well: "ab" against "a" is unequal. StartsWithIgnoringCase needs the text to be
// at least as long as the prefix, so "Loc" fails.
TEST(HttpSyntax, OnlyAsciiLettersCompareWithoutCase) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // 0xC1/0xE1, '@'/'`' and '['/'{' differ only in the bit that folds ASCII letters.
  const Case cases[] = {{"Location", "LOCATION", true}, {"a", "b", false}, {"ab", "a", false},
                        {"\xC1", "\xE1", false},        {"@", "`", false}, {"[", "{", false}};
  for (const Case& c : cases) EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a;
  EXPECT_TRUE(StartsWithIgnoringCase("location: /x", "Location:"));
  EXPECT_FALSE(StartsWithIgnoringCase("Loc", "Location:"));
}

// Letters, digits and the punctuation in the third case are accepted. Empty text, a space, the
// separators ':', '(', ')' and '"', DEL, and any byte above 0x7F are rejected.
TEST(HttpSyntax, TokensHoldOnlyTokenCharacters) {
  struct Case {
    std::string_view text;
    bool token;
  };
  const Case cases[] = {{"GET", true},   {"X-My_Header.1", true}, {"!#$%&'*+-.^_`|~", true},
                        {"", false},     {"a b", false},          {"a:b", false},
                        {"a(b)", false}, {"a\"", false},          {"\xD6\xD0", false},
                        {"a\x7F", false}};
  for (const Case& c : cases) EXPECT_EQ(IsToken(c.text), c.token) << c.text;
}

// Only plain decimal digits are accepted, with leading zeros allowed: "00080" gives 80. Zero,
// anything above 65535, a sign, a non-digit or empty text all fail.
TEST(HttpSyntax, PortsAreOneTo65535InDigits) {
  struct Case {
    std::string_view text;
    bool ok;
    std::uint16_t port;
  };
  const Case cases[] = {{"1", true, 1},    {"65535", true, 65535}, {"00080", true, 80},
                        {"0", false, 0},   {"65536", false, 0},    {"123456", false, 0},
                        {"+80", false, 0}, {"", false, 0},         {"8a", false, 0}};
  for (const Case& c : cases) {
    std::uint16_t port = 0;
    ASSERT_EQ(ParsePort(c.text, &port), c.ok) << c.text;
    // The port is compared only on success, so what a failing parse leaves in it is not checked.
    if (c.ok) EXPECT_EQ(port, c.port) << c.text;
  }
}

// An IPv6 host keeps its brackets, and the port is empty when there is none. A colon with nothing
// after it, an empty host, an unclosed bracket or text after ']' other than ":port" fails the
// split.
TEST(HttpSyntax, AuthoritiesSplitIntoHostAndPort) {
  struct Case {
    std::string_view authority;
    bool ok;
    std::string_view host, port;
  };
  const Case cases[] = {
      {"h:1", true, "h", "1"},      {"h", true, "h", ""},      {"[::1]:2", true, "[::1]", "2"},
      {"[::1]", true, "[::1]", ""}, {"h:", false, "", ""},     {":80", false, "", ""},
      {"[::1", false, "", ""},      {"[::1]x", false, "", ""}, {"", false, "", ""}};
  for (const Case& c : cases) {
    std::string_view host;
    std::string_view port;
    ASSERT_EQ(SplitHostPort(c.authority, &host, &port), c.ok) << c.authority;
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.authority;
    EXPECT_EQ(port, c.port) << c.authority;
  }
}

TEST(HttpSyntax, LineBreaksAndZerosAreFound) {
  EXPECT_FALSE(HoldsLineBreakOrZero("plain text"));
  // The NUL case is built with an explicit length of 3, because a literal would end the view at
  // the zero byte.
  for (const std::string_view text :
       {std::string_view("a\rb"), std::string_view("a\nb"), std::string_view("a\0b", 3)}) {
    EXPECT_TRUE(HoldsLineBreakOrZero(text));
  }
}

}  // namespace
}  // namespace tuxia::platform
