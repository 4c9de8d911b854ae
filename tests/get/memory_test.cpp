// tuxia-get's memory budget against the demo site behind a relay that pads its pictures: a
// picture that fits in the budget is always saved, however many jobs share it and whether or not
// its length is announced, and one larger than the whole budget fails at once, naming its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "demo_site_suite.h"
#include "get_process.h"
#include "local_servers.h"
#include "site_relay.h"
#include "support/scratch_home.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;

// The value of `key` in a JSON line of tuxia-get, a string without escapes or a number.
std::string Field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":";
  std::size_t at = line.find(start);
  if (at == std::string::npos) return {};
  at += start.size();
  if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
  return line.substr(at, line.find_first_of(",}", at) - at);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The requests for pictures.
int PictureRequests(const test::SiteRelay& relay) {
  int count = 0;
  for (const std::string& target : relay.Targets()) count += target.starts_with("/img/");
  return count;
}

class MemoryTest : public test::DemoSiteSuite {
 protected:
  void SetUp() override {
    ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start";
    relay = std::make_unique<test::SiteRelay>(demo->Host());
  }

  test::GetRun Get(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--site", relay->Root(), "--json", "--out", "out"});
    arguments.push_back("花");
    return test::GetProcess(arguments, dir.path()).Finish(std::chrono::minutes(3));
  }

  test::ScratchHome home;
  std::unique_ptr<test::SiteRelay> relay;
  test::TempDir dir;
};

constexpr std::size_t kPicture = 600 * 1000;

// Pictures of more than half the budget: a body is counted once as it grows, and a job that gives
// way to the others comes back once they have made room, so every picture is saved. With its
// length announced a body takes its room at once and is fetched once.
TEST_F(MemoryTest, PicturesThatFitInTheBudgetAreAllSaved) {
  const struct {
    const char* jobs;
    const char* budget;
    bool announced;
  } cases[] = {
      {"1", "1M", true},
      {"1", "1M", false},
      {"16", "2M", true},
      {"16", "2M", false},
  };
  for (const auto& c : cases) {
    const std::string label = std::string("--jobs ") + c.jobs + " --max-memory " + c.budget +
                              (c.announced ? ", length announced" : ", no length");
    relay = std::make_unique<test::SiteRelay>(demo->Host());
    relay->PadBodies("/img/", kPicture, c.announced);
    fs::remove_all(fs::path(dir.path()) / "out");
    const test::GetRun run = Get({"--jobs", c.jobs, "--max-memory", c.budget});
    ASSERT_TRUE(run.ended) << label;
    EXPECT_EQ(run.status, 0) << label << "\n" << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_GE(lines.size(), 40u) << label;
    for (const std::string& line : lines) {
      EXPECT_EQ(Field(line, "outcome"), "saved") << label << "\n" << line;
      EXPECT_EQ(Field(line, "bytes"), std::to_string(kPicture)) << label << "\n" << line;
      std::error_code error;
      EXPECT_EQ(fs::file_size(fs::path(dir.path()) / Field(line, "file"), error), kPicture)
          << label << "\n"
          << line;
    }
    if (c.announced) {
      EXPECT_EQ(PictureRequests(*relay), static_cast<int>(lines.size())) << label;
    }
  }
}

// A body larger than the whole budget can never be held: it fails at its first request, without
// another try, and the reason names its size.
TEST_F(MemoryTest, ABodyLargerThanTheBudgetFailsAtOnceNamingItsSize) {
  relay->PadBodies("/img/", 3000000, true);
  const test::GetRun run = Get({"--jobs", "4", "--max-memory", "1M", "--retries", "2"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_GE(lines.size(), 40u);
  for (const std::string& line : lines) {
    EXPECT_EQ(Field(line, "outcome"), "failed") << line;
    EXPECT_EQ(Field(line, "reason"),
              "a body of 3000000 bytes or more, larger than the memory budget of 1048576 bytes")
        << line;
  }
  EXPECT_EQ(PictureRequests(*relay), static_cast<int>(lines.size()));
  EXPECT_TRUE(fs::is_empty(fs::path(dir.path()) / "out"));
}

}  // namespace
}  // namespace tuxia
