// How tuxia-get's walk over the listing pages ends on a site that does not end it: one that
// answers every page past its last with the last one, and one whose later pages fail. The relay
// in front of the demo site plays that site and counts the page jumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "get_fixture.h"

namespace tuxia::test {
namespace {

using WalkTest = SiteTest;

// The site repeats page 2 for every later page: page 3 brings nothing new and ends the walk, in
// a listing and in a download alike.
TEST_F(WalkTest, APageOfMaterialsMetBeforeEndsTheWalk) {
  relay->AnswerPagesPast(2);
  const std::vector<std::vector<std::string>> runs = {
      {"--list", "--json", "--pages", "1-", "花"},
      {"--json", "--jobs", "4", "--out", "out", "--pages", "1-", "花"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    relay->ClearRequests();
    const GetRun run = Get(arguments, {}, std::chrono::minutes(2));
    ASSERT_TRUE(run.ended) << arguments.front();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(JumpedPages(relay->Targets()), (std::vector<int>{2, 3})) << arguments.front();
    EXPECT_NE(
        run.err.find("listing page 3 lists only materials of earlier pages; the walk ends there\n"),
        std::string::npos)
        << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_GE(lines.size(), 80u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return Field(line, "page") != "1" && Field(line, "page") != "2";
                            }),
              0)
        << "a line of another page than 1 or 2";
  }
}

// A page that fails after its one retry ends a walk to the search's end at once; in a range with
// its end a good page between failing ones counts them anew, and the third failing page in a row
// ends the walk.
TEST_F(WalkTest, FailingListingPagesEndTheWalk) {
  const GetRun list = Get({"--list", "--pages", "1-2", "花"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::string secondPage;
  for (const std::string& target : relay->Targets()) {
    if (JumpedPages({target}) == std::vector<int>{2}) secondPage = target;
  }
  ASSERT_FALSE(secondPage.empty());
  relay->AnswerPagesPast(3, 500);

  const struct {
    const char* pages;
    std::vector<int> jumped;
    std::string err;
  } cases[] = {
      {"3-", {3, 4, 4}, "tuxia-get: listing page 4 failed: HTTP 500; the walk ends there\n"},
      {"1-20",
       {2, 2, 3, 4, 4, 5, 5, 6, 6},
       "tuxia-get: listing page 2 failed: HTTP 500\n"
       "tuxia-get: listing page 4 failed: HTTP 500\n"
       "tuxia-get: listing page 5 failed: HTTP 500\n"
       "tuxia-get: listing page 6 failed: HTTP 500\n"
       "tuxia-get: 3 listing pages in a row failed; the walk ends there\n"},
  };
  for (const auto& c : cases) {
    relay->FailTimes(secondPage, 2, 500);
    relay->ClearRequests();
    const GetRun run =
        Get({"--list", "--retries", "1", "--pages", c.pages, "花"}, {}, std::chrono::minutes(2));
    ASSERT_TRUE(run.ended) << c.pages;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(JumpedPages(relay->Targets()), c.jumped) << c.pages;
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(Lines(run.out).empty()) << "the pages that answered are listed";
  }
}

}  // namespace
}  // namespace tuxia::test
