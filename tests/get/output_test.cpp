// What tuxia-get writes where the test's own surroundings would hide a fault: standard output on
// a full file system, and the records' times under a local time that is not UTC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "get_fixture.h"

namespace tuxia::test {
namespace {

namespace fs = std::filesystem;

using OutputTest = SiteTest;

// A full file system (/dev/full) is no closed pipe: the run stops with the system's reason and
// status 1, in a download and in a listing alike.
TEST_F(OutputTest, AWriteThatFailsEndsTheRunWithItsReason) {
  const std::vector<std::vector<std::string>> runs = {
      {"--json", "--jobs", "2", "--out", "out", "--pages", "1-2", "花"},
      {"--list", "--pages", "1-2", "花"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const GetRun run = Get(arguments, {full, -1, {}});
    close(full);
    EXPECT_EQ(run.status, 1) << arguments.front() << ": " << run.err;
    EXPECT_EQ(run.err.rfind("tuxia-get: stopped: cannot write standard output: No space left on "
                            "device\ntuxia-get: stopped; saved ",
                            0),
              0u)
        << run.err;
  }
}

// The time in UTC as the records write it.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Eight hours east of Greenwich, where local time is never UTC's: the records still say UTC.
TEST_F(OutputTest, RecordTimesAreUtcUnderAnyLocalTime) {
  GetSetup setup;
  setup.environment = {"TZ=UTC-8"};
  const std::string started = UtcNow();
  const GetRun run = Get({"--write-info", "--out", "out", "--name", "{id}.{ext}", "花"}, setup);
  const std::string ended = UtcNow();
  ASSERT_EQ(run.status, 0) << run.err;
  static const std::regex fetched("\"fetched\": \"([^\"]*)\"");
  int records = 0;
  for (const auto& entry : fs::directory_iterator(dir.File("out"))) {
    if (entry.path().extension() != ".json") continue;
    std::ostringstream text;
    text << std::ifstream(entry.path()).rdbuf();
    const std::string record = text.str();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(record, match, fetched)) << record;
    EXPECT_TRUE(started <= match[1] && match[1] <= ended)
        << match[1] << " is not between " << started << " and " << ended;
    ++records;
  }
  EXPECT_GE(records, 40);
}

}  // namespace
}  // namespace tuxia::test
