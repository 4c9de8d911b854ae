// The demo site's large catalogue, as tuxia-get reads it: any page of a search of thousands of
// materials, the last one short, and pictures that are all different.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "get_fixture.h"

namespace tuxia::test {
namespace {

// 4,990 materials: 124 pages of 40 and a last one of 30.
constexpr const char* kMaterials = "4990";

class LargeCatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { demo = new DemoSiteProcess({"--materials", kMaterials}); }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start"; }

  GetRun Get(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--site", "http://" + demo->Host(), "--no-config"});
    return GetProcess(arguments, dir.path()).Finish(std::chrono::minutes(2));
  }

  inline static DemoSiteProcess* demo = nullptr;
  ScratchHome home;
  TempDir dir;
};

// Pages deep in the search and its end list 40 materials a page, each once, titled with the
// keyword; the walk to the end stops after the short last page.
TEST_F(LargeCatalogueTest, ListsAnyPageAndTheEnd) {
  const struct {
    const char* pages;
    std::size_t materials;
    std::set<std::string> pageNumbers;
  } cases[] = {
      {"100-101", 80, {"100", "101"}},
      {"124-", 70, {"124", "125"}},
  };
  for (const auto& c : cases) {
    const GetRun run = Get({"--list", "--json", "--pages", c.pages, "花"});
    ASSERT_TRUE(run.ended) << c.pages;
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.size(), c.materials) << c.pages;
    std::set<std::string> addresses;
    std::set<std::string> pages;
    for (const std::string& line : lines) {
      addresses.insert(Field(line, "material"));
      pages.insert(Field(line, "page"));
      EXPECT_EQ(Field(line, "title").rfind("花", 0), 0u) << line;
    }
    EXPECT_EQ(addresses.size(), c.materials) << c.pages;
    EXPECT_EQ(pages, c.pageNumbers) << c.pages;
  }
}

// A page of the large catalogue downloads whole: 40 pictures, no two alike.
TEST_F(LargeCatalogueTest, DownloadsAPageOfDistinctPictures) {
  const GetRun run = Get({"--json", "--jobs", "4", "--out", "out", "--pages", "77", "花"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0) << run.err;
  std::set<std::string> md5s;
  for (const std::string& line : Lines(run.out)) {
    EXPECT_EQ(Field(line, "outcome"), "saved") << line;
    md5s.insert(Field(line, "md5"));
  }
  EXPECT_EQ(md5s.size(), 40u);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/out")) {
    files += entry.is_regular_file();
  }
  EXPECT_EQ(files, 40u);
}

// The size comes from the command line or the environment; one that is not a whole number of
// materials from 1 up is refused and the site does not start.
TEST(LargeCatalogueOption, TakesItsSizeFromEitherPlace) {
  const struct {
    std::vector<std::string> options;
    const char* environment;
    bool starts;
  } cases[] = {
      {{"--materials=4990"}, nullptr, true},  {{}, "4990", true},
      {{"--materials", "0"}, nullptr, false}, {{"--materials", "12x"}, nullptr, false},
      {{"--materials"}, nullptr, false},      {{}, "many", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.environment ? c.environment : c.options.back();
    if (c.environment) setenv("TUXIA_DEMO_MATERIALS", c.environment, 1);
    const DemoSiteProcess site(c.options);
    unsetenv("TUXIA_DEMO_MATERIALS");
    ASSERT_EQ(!site.Host().empty(), c.starts) << label;
    if (!c.starts) continue;
    TempDir dir;
    const GetRun run = GetProcess({"--site", "http://" + site.Host(), "--no-config", "--list",
                                   "--pages", "125-", "花"},
                                  dir.path())
                           .Finish(std::chrono::minutes(2));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 30u) << label;
  }
}

}  // namespace
}  // namespace tuxia::test
