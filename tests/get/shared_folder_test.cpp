// tuxia-get runs that meet in one folder: two at once, a folder that already holds what is no
// picture under the pictures' names, and names whose fields are too long for a file name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_site_suite.h"
#include "get_fixture.h"
#include "get_process.h"
#include "local_servers.h"
#include "preview/save.h"
#include "site_relay.h"
#include "support/scratch_home.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using test::Field;
using test::GetRun;
using test::Lines;

std::string FileMd5(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  return Md5Hex(Bytes(bytes.begin(), bytes.end()));
}

std::size_t FilesIn(const fs::path& folder) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files += entry.is_regular_file();
  return files;
}

// Every picture a run reports saved or present holds the bytes of its MD5; the pictures saved,
// by file.
void ExpectEveryPictureHeld(const GetRun& run, std::map<std::string, std::string>* saved) {
  for (const std::string& line : Lines(run.out)) {
    const std::string outcome = Field(line, "outcome");
    ASSERT_TRUE(outcome == "saved" || outcome == "exists") << line;
    const std::string file = Field(line, "file");
    EXPECT_EQ(FileMd5(file), Field(line, "md5")) << "replaced: " << line;
    if (outcome == "saved") {
      EXPECT_TRUE(saved->emplace(file, Field(line, "md5")).second) << "saved twice: " << line;
    }
  }
}

class SharedFolderTest : public test::DemoSiteSuite {
 protected:
  void SetUp() override { ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start"; }

  // tuxia-get against the demo site, started in a folder of its own under the test's.
  [[nodiscard]] std::unique_ptr<test::GetProcess> Start(const std::string& name,
                                                        std::vector<std::string> arguments) {
    const fs::path folder = dir.File("runs/" + name);
    fs::create_directories(folder);
    arguments.insert(arguments.begin(), {"--no-config", "--site", "http://" + demo->Host()});
    return std::make_unique<test::GetProcess>(arguments, folder.string());
  }

  test::ScratchHome home;
  test::TempDir dir;
};

// Two runs whose names meet, into one folder at once: neither replaces a picture of the other,
// so every file holds the bytes its run reported, and there are as many files as pictures saved.
TEST_F(SharedFolderTest, TwoRunsIntoOneFolderKeepEveryPicture) {
  for (int round = 0; round < 4; ++round) {
    const std::string out = dir.File("out" + std::to_string(round));
    std::vector<std::unique_ptr<test::GetProcess>> runs;
    for (const std::string keyword : {"花", "草"}) {
      runs.push_back(Start(keyword + std::to_string(round),
                           {"--json", "--jobs", "4", "--pages", "1-4", "--name",
                            "{page}-{row}.{ext}", "--out", out, keyword}));
    }
    std::map<std::string, std::string> saved;
    for (const auto& run : runs) {
      const GetRun ended = run->Finish(std::chrono::minutes(5));
      ASSERT_EQ(ended.status, 0) << ended.err;
      ASSERT_GE(Lines(ended.out).size(), 100u);
      ExpectEveryPictureHeld(ended, &saved);
    }
    EXPECT_EQ(FilesIn(out), saved.size()) << "round " << round;
  }
}

// FIFOs, a folder and a link under names that pictures will want: each is a name taken, the
// pictures go under the next count, and the run neither waits on a FIFO nor stops.
TEST_F(SharedFolderTest, WhatIsNoPictureUnderAPicturesNameIsPassedOver) {
  const GetRun list = Start("list", {"--list", "--json", "花"})->Finish(std::chrono::minutes(1));
  ASSERT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> listed = Lines(list.out);
  ASSERT_GE(listed.size(), 4u);
  const std::string out = dir.File("out");
  fs::create_directory(out);
  std::map<std::string, std::string> blocked;  // material -> what stands under its names
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string material = Field(listed[i], "material");
    const std::string id =
        material.substr(material.rfind('/') + 1, material.rfind('.') - material.rfind('/') - 1);
    for (const std::string ext : {".jpg", ".png"}) {
      const std::string name = out + "/" + id + ext;
      if (i < 2) {
        ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
      } else if (i == 2) {
        fs::create_directory(name);
      } else {
        fs::create_symlink("nowhere", name);
      }
    }
    blocked[material] = id;
  }
  const GetRun run = Start("run", {"--json", "--name", "{id}.{ext}", "--out", out, "花"})
                         ->Finish(std::chrono::minutes(2));
  ASSERT_TRUE(run.ended) << "the run waited on a FIFO";
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> saved;
  ExpectEveryPictureHeld(run, &saved);
  std::size_t passedOver = 0;
  for (const std::string& line : Lines(run.out)) {
    const auto found = blocked.find(Field(line, "material"));
    if (found == blocked.end()) continue;
    const std::string file = Field(line, "file");
    EXPECT_EQ(fs::path(file).stem().string(), found->second + " (2)") << line;
    ++passedOver;
  }
  EXPECT_EQ(passedOver, blocked.size());
  EXPECT_EQ(FilesIn(out), saved.size());
}

// A keyword far longer than a file name beside the digest: the keyword gives way, the digest
// stays, and every picture is on disk; a second run finds every one present.
TEST_F(SharedFolderTest, ALongKeywordNeverCostsAPicture) {
  std::string keyword;
  for (int i = 0; i < 80; ++i) keyword += "花";
  const std::string out = dir.File("out");
  const std::vector<std::string> arguments = {
      "--json", "--jobs", "4", "--name", "{keyword} {md5}.{ext}", "--out", out, keyword};
  const GetRun first = Start("first", arguments)->Finish(std::chrono::minutes(2));
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_GE(Lines(first.out).size(), 10u);
  std::map<std::string, std::string> saved;
  ExpectEveryPictureHeld(first, &saved);
  EXPECT_EQ(FilesIn(out), saved.size());
  for (const auto& [file, md5] : saved) {
    EXPECT_NE(fs::path(file).filename().string().find(" " + md5 + "."), std::string::npos) << file;
  }
  const GetRun second = Start("second", arguments)->Finish(std::chrono::minutes(2));
  ASSERT_EQ(second.status, 0) << second.err;
  for (const std::string& line : Lines(second.out)) EXPECT_EQ(Field(line, "outcome"), "exists");
}

}  // namespace
}  // namespace tuxia
