// A walk over the listing pages of a long search remembers every material it met, so that a
// material listed twice is fetched once: that memory must stay small beside the process's own,
// whatever the length of the materials' addresses. Nor may the walk list the search far ahead
// of the downloads, holding its materials while they wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "get_fixture.h"

namespace tuxia::test {
namespace {

// Listing 40,000 materials (1,000 pages) takes at most 2 MiB more at its peak than listing 400
// (10 pages); remembering each address as a string took over 5 MiB.
TEST(LongWalk, RemembersTheMaterialsItMetInLittleMemory) {
  const DemoSiteProcess site({"--materials", "40000"});
  ASSERT_FALSE(site.Host().empty()) << "the demo site did not start";
  TempDir dir;
  long peak[2] = {};
  const char* pages[2] = {"1-10", "1-"};
  for (int i = 0; i < 2; ++i) {
    const GetRun run = GetProcess({"--site", "http://" + site.Host(), "--no-config", "--no-library",
                                   "--list", "--pages", pages[i], "花"},
                                  dir.path())
                           .Finish(std::chrono::minutes(2));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Lines(run.out).size(), i == 0 ? 400u : 40000u);
    peak[i] = run.peakKiB;
  }
  EXPECT_LT(peak[1] - peak[0], 2048) << "KiB more at the peak for 40,000 materials than for 400";
}

// 20 pages of 40 materials, one job: page 20 is read only once most materials of the pages
// before it have had their pictures asked for, not after the first few.
TEST(LongWalk, ReadsTheListingNoFurtherAheadThanAFewPages) {
  const DemoSiteProcess site({"--materials", "800"});
  ASSERT_FALSE(site.Host().empty()) << "the demo site did not start";
  SiteRelay relay(site.Host());
  TempDir dir;
  const GetRun run = GetProcess({"--site", relay.Root(), "--no-config", "--no-library", "--jobs",
                                 "1", "--out", "out", "--pages", "1-20", "花"},
                                dir.path())
                         .Finish(std::chrono::minutes(2));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> targets = relay.Targets();
  const auto lastPage = std::find_if(targets.begin(), targets.end(), [](const std::string& t) {
    return JumpedPages({t}) == std::vector<int>{20};
  });
  ASSERT_NE(lastPage, targets.end());
  const auto pictures = std::count_if(targets.begin(), lastPage,
                                      [](const std::string& t) { return t.starts_with("/img/"); });
  EXPECT_GE(pictures, 19 * 40 - 200) << "pictures asked for before listing page 20";
}

}  // namespace
}  // namespace tuxia::test
