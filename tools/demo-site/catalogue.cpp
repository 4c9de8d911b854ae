/*
 * Derives the demo catalogue from hashes of its inputs, so only a few lookups need remembering.
 * TokenFor hashes a GBK keyword into a token and files the keyword's title word under it;
 * Materials turns token, category and page into ids and titles; TitleOf answers a material's own
 * page. One mutex-guarded store holds the keywords, the small catalogue's titles and, in large
 * mode, each id slot's keyword, which TokenFor fills only while the large count is set.
 */
#include "catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "encoding.h"

namespace demo {
namespace {

// FNV-1a: a stable spread of ids, counts and words from the inputs.
std::uint64_t Hash(std::string_view text, std::uint64_t seed = 14695981039346656037ull) {
  std::uint64_t hash = seed;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::uint64_t Hash(Category category, std::string_view token, int page = 0) {
  // Category and page are part of the key, so one token gets a different first id per category and
  // a different count per page.
  const std::string key = std::to_string(static_cast<int>(category)) + "|" + std::string(token) +
                          "|" + std::to_string(page);
  return Hash(key);
}

constexpr std::array<const char*, 10> kStyles = {"手绘", "卡通", "简约", "水彩", "复古",
                                                 "立体", "扁平", "国潮", "清新", "金色"};
constexpr std::array<const char*, 10> kElements = {"花朵装饰", "边框", "图标", "插画", "标签",
                                                   "气球",     "彩带", "星星", "树叶", "灯笼"};
constexpr std::array<const char*, 10> kBackgrounds = {
    "星空",     "渐变",   "水墨山水", "科技线条", "粉色温馨",
    "夏日海滩", "中国风", "商务",     "几何",     "秋天落叶"};
constexpr std::array<const char*, 6> kWordArts = {"毛笔字", "立体字", "艺术字体",
                                                  "金属字", "卡通字", "描边字"};

struct Store {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> keywords;  // token -> UTF-8 keyword
  std::unordered_map<long, std::string> titles;           // id -> UTF-8 title
  std::unordered_map<long, std::string> slots;            // large id / kSlotSpan -> keyword
};

// The large catalogue's ids: a keyword's materials are its slot times kSlotSpan plus their index,
// so that a material's own pages find the keyword of its title, and every id stays below 2^31.
constexpr long kSlotSpan = 10'000'000;
constexpr long kSlots = 200;
constexpr int kLargePageSize = 40;
long largeCount = 0;

// Slots run from 1 to 200 and slot 0 is never used, so any id below kSlotSpan, as all
// small-catalogue ids are, finds no slot and TitleOf falls back to the stored titles.
long SlotOf(std::string_view token) { return 1 + static_cast<long>(Hash(token) % kSlots); }

Store& TheStore() {
  static Store store;
  return store;
}

// The keyword as it may stand in a title: letters, digits and CJK characters, at most 8.
std::string TitleWord(std::string_view gbkKeyword) {
  const std::string utf8 = GbkToUtf8(gbkKeyword);
  std::string word;
  int characters = 0;
  // Steps through UTF-8 characters by the length their lead byte announces, e.g. 3 bytes for a
  // lead from 0xE0 to 0xEF. Every non-ASCII character and every ASCII letter or digit is kept;
  // spaces and punctuation are skipped without counting, so "a b!" gives "ab".
  for (std::size_t i = 0; i < utf8.size() && characters < 8;) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const bool keep = lead >= 0x80 || std::isalnum(lead);
    if (keep) word.append(utf8, i, length), ++characters;
    i += length;
  }
  return word;
}

std::string MakeTitle(Category category, std::string_view keyword, long id) {
  // Besides keyword and category, the title depends only on the id, so TitleOf in large mode
  // remakes exactly the title a listing showed.
  const std::uint64_t hash = Hash(std::to_string(id));
  const std::string style = kStyles[hash % kStyles.size()];
  switch (category) {
    case Category::Element:
      return std::string(keyword) + style + kElements[(hash / 16) % kElements.size()];
    case Category::Background:
      return std::string(keyword) + style + kBackgrounds[(hash / 16) % kBackgrounds.size()];
    case Category::WordArt:
      return std::string(keyword) + style + kWordArts[(hash / 16) % kWordArts.size()];
  }
  return {};
}

}  // namespace

std::string TokenFor(std::string_view gbkKeyword) {
  if (gbkKeyword.empty()) return {};
  char token[16];
  // The token is "so" plus the low 32 bits of the hash as 8 hex digits, 11 bytes with the
  // terminator; the same keyword always gives the same token and rewrites the same entry.
  std::snprintf(token, sizeof token, "so%08llx",
                static_cast<unsigned long long>(Hash(gbkKeyword) & 0xFFFFFFFFull));
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.keywords[token] = TitleWord(gbkKeyword);
  // Only in large mode is the keyword also filed under its slot, where TitleOf finds it from an id
  // alone.
  if (largeCount > 0) store.slots[SlotOf(token)] = store.keywords[token];
  return token;
}

std::string KeywordOf(std::string_view token) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  const auto found = store.keywords.find(std::string(token));
  return found == store.keywords.end() ? std::string() : found->second;
}

// Clamping to kSlotSpan keeps one slot's ids from running into the next; a negative count selects
// the small catalogue.
void SetLargeCatalogue(long count) { largeCount = std::clamp(count, 0L, kSlotSpan); }

long LargeCatalogue() { return largeCount; }

int PageCount(std::string_view token) {
  // Large mode has the same page count for every token, rounded up: 1000 materials give 25 pages,
  // 1001 give 26. Small mode has 3 to 7 pages.
  if (largeCount > 0) return static_cast<int>((largeCount + kLargePageSize - 1) / kLargePageSize);
  return token.empty() ? 3 : 3 + static_cast<int>(Hash(token) % 5);
}

std::vector<Material> Materials(Category category, std::string_view token, int page) {
  if (page < 1 || page > PageCount(token)) return {};
  const std::string keyword = KeywordOf(token);
  if (largeCount > 0) {
    // E.g. with 100 materials, page 3 starts at slot×10,000,000+80 and is cut at +100, giving 20
    // ids. The largest possible id, 2,009,999,999, stays below 2^31.
    const long first = SlotOf(token) * kSlotSpan + static_cast<long>(page - 1) * kLargePageSize;
    const long last = std::min(first + kLargePageSize, SlotOf(token) * kSlotSpan + largeCount);
    std::vector<Material> materials;
    for (long id = first; id < last; ++id) {
      materials.push_back({id, MakeTitle(category, keyword, id)});
    }
    return materials;
  }
  // The base lies between 100,000 and 899,999, and pages step by 60 while holding 40 to 48 ids, so
  // pages of one search never share ids.
  const long first = 100000 + static_cast<long>(Hash(category, token) % 800000) + (page - 1) * 60;
  const int count = 40 + static_cast<int>(Hash(category, token, page) % 9);
  std::vector<Material> materials;
  for (int n = 0; n < count; ++n) {
    const long id = first + n;
    materials.push_back({id, MakeTitle(category, keyword, id)});
  }
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  for (const Material& material : materials) store.titles[material.id] = material.title;
  return materials;
}

std::string TitleOf(Category category, long id) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  if (largeCount > 0) {
    const auto slot = store.slots.find(id / kSlotSpan);
    if (slot != store.slots.end()) return MakeTitle(category, slot->second, id);
  }
  const auto found = store.titles.find(id);
  // An id no listing stored gets a fixed word followed by its number.
  return found == store.titles.end() ? "素材" + std::to_string(id) : found->second;
}

// E.g. id 100,004 leaves 2 when divided by 6, so that background's page has vanished.
bool IsVanished(long id) { return id % 6 == 2; }

bool LacksMobilePicture(long id) { return id % 5 == 3; }

}  // namespace demo
