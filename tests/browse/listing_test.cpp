// FillListing over the fixtures in data/listing: each case folder holds a page as the site
// serves it (GBK) and rows.txt, the rows the list must hold afterwards (UTF-8: number, title and
// page address, tab-separated). make_pages.py there writes both.
#include "browse/listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "net/site.h"
#include "support/memory_controls.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

using Rows = std::vector<MemoryControls::Row>;

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, which
// the ASSERT_FALSE checks in the test then report.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Splits each line at its first two tabs into number, title and address. Title and address are
// converted to GBK to match what FillListing stores, and the fourth cell stays empty. For example,
// "3\t红花\t/sucai/5.html" becomes {"3", Gbk("红花"), Gbk("/sucai/5.html"), ""}.
Rows ExpectedRows(const std::string& rowsFile) {
  Rows rows;
  std::istringstream lines(ReadFile(rowsFile));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    rows.push_back({line.substr(0, first), Gbk(line.substr(first + 1, second - first - 1)),
                    Gbk(line.substr(second + 1)), ""});
  }
  return rows;
}

struct ListingCase {
  const char* folder;
  RadioButton category;
};

// Makes gtest print the case's folder name in messages, not the raw bytes of the struct.
void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.folder; }

class ListingTest : public testing::TestWithParam<ListingCase> {
 protected:
  void SetUp() override { SetSiteHost("tuxia.test"); }
};

TEST_P(ListingTest, FillsExactlyTheExpectedRows) {
  const std::string folder = std::string(TUXIA_TEST_DATA) + "/listing/" + GetParam().folder;
  const std::string page = ReadFile(folder + "/page.html");
  const Rows expected = ExpectedRows(folder + "/rows.txt");
  ASSERT_FALSE(page.empty()) << folder;
  ASSERT_FALSE(expected.empty()) << folder;

  MemoryControls controls;
  RegexObject regex;
  FillListing(regex, page, RuleOf(GetParam().category), controls);
  regex.Destroy();
  // Checks the count first, so that the indexing in the loop below stays within both lists.
  ASSERT_EQ(controls.Rows().size(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(controls.Rows()[row], expected[row]) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ListingTest,
    testing::Values(ListingCase{"element-page", RadioButton::Element},
                    ListingCase{"background-page", RadioButton::Background},
                    ListingCase{"wordart-page", RadioButton::WordArt},
                    ListingCase{"element-capitals", RadioButton::Element},
                    ListingCase{"element-split-title", RadioButton::Element},
                    ListingCase{"background-more-items", RadioButton::Background},
                    ListingCase{"wordart-fewer-items", RadioButton::WordArt},
                    ListingCase{"element-no-comma", RadioButton::Element},
                    ListingCase{"element-cut-in-title", RadioButton::Element},
                    ListingCase{"background-link-title", RadioButton::Background}),
    [](const testing::TestParamInfo<ListingCase>& info) {
      // Parameterized test names may hold only letters, digits and underscores. Hyphens are
      // therefore removed, so "element-split-title" becomes "elementsplittitle".
      std::string name = info.param.folder;
      std::erase(name, '-');
      return name;
    });

// Runs an empty page and a GBK page without any item for each of the three categories. Neither may
// add a row.
TEST(Listing, EmptyOrUnrelatedPageLeavesTheListEmpty) {
  for (const std::string& page : {std::string(), Gbk("<html><body>没有素材</body></html>")}) {
    for (const RadioButton category :
         {RadioButton::Element, RadioButton::Background, RadioButton::WordArt}) {
      MemoryControls controls;
      RegexObject regex;
      FillListing(regex, page, RuleOf(category), controls);
      EXPECT_TRUE(controls.Rows().empty());
    }
  }
}

// The caller's RegexObject is passed in. After the call it still holds the rule's item pattern and
// the one match of this item, which shows that the item pass ran on that same object.
TEST(Listing, RunsBothPassesOnTheCallersObject) {
  const CategoryRule& rule = RuleOf(RadioButton::WordArt);
  MemoryControls controls;
  RegexObject regex;
  FillListing(regex,
              Gbk("<img alt=\"福\" title=\"福\">透明PNG</span><span data=\"9\" class=\"x\">"), rule,
              controls);
  EXPECT_EQ(regex.GetPattern(), rule.itemPattern);
  EXPECT_EQ(regex.MatchCount(), 1);
}

}  // namespace
}  // namespace tuxia
