// FillListing over arbitrary pages with the rule of each category. Checked: one row per title
// match, numbered from 1, and no more (the address pass never adds rows); a title whose match
// holds each cut text once, at its ends, is a piece of the page; every address is the site's
// front, the category's prefix, an identifier and ".html". The substring checks hold for pages
// of whole GBK characters.
// Input: one byte choosing the category, then the page (GBK or anything else).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "browse/listing.h"
#include "net/site.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "text/text.h"

namespace {

// Names the failed check before stopping, so that a finding reads at once.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d of %s\n", line, __FILE__);
  std::abort();
}

// The window's list as the handlers see it: rows of four cells; a row that does not exist
// takes nothing.
class ListControls : public tuxia::WindowControls {
 public:
  void DeleteAllRows() override { rows_.clear(); }
  int AppendRow() override {
    rows_.emplace_back(4);
    return static_cast<int>(rows_.size()) - 1;
  }
  void SetCellText(int row, int column, std::string_view text) override {
    if (row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 && column < 4) {
      rows_[row][column] = std::string(text);
    }
  }
  std::string CellText(int row, int column) const override {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= 4) return {};
    return rows_[row][column];
  }
  int SelectedRow() const override { return -1; }
  std::string EditText(tuxia::EditBox) const override { return {}; }
  int IsChecked(tuxia::RadioButton) const override { return 0; }
  tuxia::Bytes PictureBytes() const override { return {}; }
  void SetPictureBytes(const tuxia::Bytes&) override {}

  const std::vector<std::vector<std::string>>& rows() const { return rows_; }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// How often `sought` occurs in `text`, letter case counting, as the cuts find it.
int Occurrences(std::string_view text, std::string_view sought) {
  int count = 0;
  for (int at = tuxia::FindText(text, sought); at > 0;
       at = tuxia::FindText(text, sought, at + static_cast<int>(sought.size()))) {
    ++count;
  }
  return count;
}

// True when the cut texts stand once each in `match`, at its start and at its end: cutting then
// leaves the piece between them. (The pattern ignores letter case, the cuts do not.)
bool CutAtTheEnds(std::string_view match, std::string_view front, std::string_view back) {
  return match.starts_with(front) && match.ends_with(back) && Occurrences(match, front) == 1 &&
         Occurrences(match, back) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 16384) return 0;
  const auto category = static_cast<tuxia::RadioButton>(1 + data[0] % 3);
  const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tuxia::CategoryRule& rule = tuxia::RuleOf(category);

  ListControls controls;
  tuxia::RegexObject regex;
  tuxia::FillListing(regex, page, rule, controls);

  tuxia::RegexObject titles;
  titles.Create(rule.titlePattern, page);
  const int matches = titles.MatchCount();
  Check(static_cast<int>(controls.rows().size()) == matches);
  const std::string front = tuxia::SiteAddress(rule.itemPathPrefix);
  // Bytes that are no GBK character reach the matches as the converter's stand-in, so only a
  // page that converts both ways unchanged has its matches among its own bytes.
  const bool clean = tuxia::Utf8ToGbk(tuxia::GbkToUtf8(page)) == page;
  for (int n = 1; n <= matches; ++n) {
    const std::vector<std::string>& row = controls.rows()[n - 1];
    Check(row[tuxia::kNumberColumn] == tuxia::NumberToText(n));
    const std::string& address = row[tuxia::kPageColumn];
    Check(address.empty() || (address.starts_with(front) && address.ends_with(".html")));
    const std::string match = titles.MatchText(n);
    if (!clean) continue;
    Check(page.find(match) != std::string_view::npos);
    if (CutAtTheEnds(match, rule.titleFrontCut, rule.titleBackCut)) {
      Check(page.find(row[tuxia::kTitleColumn]) != std::string_view::npos);
    }
  }
  return 0;
}
