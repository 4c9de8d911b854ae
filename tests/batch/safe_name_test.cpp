// Names made safe for the disk: what each rule changes, and cuts at the byte limit that never
// split a UTF-8 character.
#include "batch/safe_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tuxia::batch {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SafeFileName, Table) {
  const std::string flower = "花";  // 3 bytes of UTF-8
  const struct {
    const char* what;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
  } cases[] = {
      {"plain", "花 元素", 255, "花 元素"},
      {"slashes", "a/b/", 255, "a_b_"},
      {"only a slash", "/", 255, "_"},
      {"NUL", std::string("a\0b", 3), 255, "a_b"},
      {"control characters", "a\nb\tc\x7f", 255, "a_b_c_"},
      {"leading dot", ".hidden", 255, "_hidden"},
      {"dot", ".", 255, "_"},
      {"dot dot", "..", 255, "_."},
      {"dots inside and at the end", "a.b.", 255, "a.b."},
      {"empty", "", 255, "_"},
      {"not UTF-8",
       "\xff\xfe"
       "a",
       255,
       "\xff\xfe"
       "a"},
      {"255 bytes", std::string(255, 'a'), 255, std::string(255, 'a')},
      {"256 bytes", std::string(256, 'a'), 255, std::string(255, 'a')},
      {"300 bytes of three-byte characters", Repeat(flower, 100), 255, Repeat(flower, 85)},
      {"a character across the limit", std::string(254, 'a') + flower, 255, std::string(254, 'a')},
      {"a character ending at the limit", std::string(252, 'a') + flower + "b", 255,
       std::string(252, 'a') + flower},
      {"a smaller limit", flower + flower, 5, flower},
      {"cut, then the leading dot", "." + Repeat(flower, 100), 7, "_" + flower + flower},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeFileName(c.text, c.maxBytes), c.expected) << c.what;
  }
}

// Every limit over every place of a four-byte character among one- to three-byte ones: never
// more bytes than the limit, never a character cut, and nothing but whole characters dropped.
TEST(SafeFileName, CutsOnlyBetweenCharacters) {
  const std::string text = "a" + std::string("é") + "花" + "😀" + "b" + "花";
  const std::size_t starts[] = {0, 1, 3, 6, 10, 11, 14};  // where each character starts
  for (std::size_t limit = 1; limit <= text.size() + 1; ++limit) {
    const std::string name = SafeFileName(text, limit);
    std::size_t expected = 0;
    for (const std::size_t start : starts) {
      if (start <= limit) expected = start;
    }
    EXPECT_EQ(name, expected == 0 ? "_" : text.substr(0, expected)) << limit;
  }
}

}  // namespace
}  // namespace tuxia::batch
