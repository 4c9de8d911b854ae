// What a name holds, seen without waiting on it, and a file written whole that takes a name only
// where nothing is: the pieces that let several saves share one folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "local_servers.h"
#include "preview/save.h"
#include "support/scratch_home.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A FIFO, a folder, links, files of the bytes and of others: what each name holds, and none is
// waited on.
TEST(OccupantTest, TellsWhatANameHoldsWithoutWaiting) {
  test::TempDir dir;
  using Kind = Occupant::Kind;
  const Bytes bytes = BytesOf("picture");
  std::ofstream(dir.File("same")) << "picture";
  std::ofstream(dir.File("other")) << "pictur_";
  std::ofstream(dir.File("longer")) << "pictures";
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  fs::create_directory(dir.File("folder"));
  fs::create_symlink(dir.File("same"), dir.File("link"));
  fs::create_symlink(dir.File("fifo"), dir.File("link to fifo"));
  const struct {
    std::string name;
    Kind kind;
  } cases[] = {
      {"missing", Kind::kNothing},   {"same", Kind::kTheseBytes},    {"other", Kind::kOtherBytes},
      {"longer", Kind::kOtherBytes}, {"fifo", Kind::kOther},         {"folder", Kind::kOther},
      {"link", Kind::kOther},        {"link to fifo", Kind::kOther},
  };
  auto seen = std::async(std::launch::async, [&] {
    std::vector<std::pair<Kind, bool>> kinds;
    for (const auto& c : cases) {
      kinds.emplace_back(OccupantOf(dir.File(c.name), bytes).kind,
                         FileHoldsBytes(dir.File(c.name), bytes));
    }
    return kinds;
  });
  if (seen.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "waits on a FIFO";
    while (seen.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      close(open(dir.File("fifo").c_str(), O_WRONLY | O_NONBLOCK));
    }
    return;
  }
  const auto kinds = seen.get();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i].first, cases[i].kind) << cases[i].name;
    EXPECT_EQ(kinds[i].second, cases[i].kind == Kind::kTheseBytes) << cases[i].name;
  }
  EXPECT_EQ(OccupantOf(dir.File("longer"), bytes).size, 8u);
}

// Both ways of writing: the new file takes a free name, never one that holds anything, and
// replaces only when told to; nothing else is left in the folder.
TEST(NewFileTest, TakesOnlyAFreeNameUnlessItReplaces) {
  for (const bool unnamed : {true, false}) {
    test::TempDir dir;
    std::ofstream(dir.File("taken")) << "someone's";
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    const Bytes bytes = BytesOf("new bytes");
    {
      NewFile file;
      ASSERT_TRUE(unnamed ? file.Write(dir.File("taken"), {bytes})
                          : file.WriteViaTemporaryName(dir.File("taken"), {bytes}))
          << unnamed;
      EXPECT_TRUE(file.Written());
      errno = 0;
      EXPECT_FALSE(file.Name(dir.File("taken"))) << unnamed;
      EXPECT_EQ(errno, EEXIST);
      EXPECT_FALSE(file.Name(dir.File("fifo"))) << unnamed;
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(test::FileContents(dir.File("taken")), "someone's");
      EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
      EXPECT_TRUE(file.Name(dir.File("free"))) << unnamed;
      EXPECT_FALSE(file.Written());
    }
    EXPECT_EQ(test::FileContents(dir.File("free")), "new bytes");
    {
      NewFile file;
      ASSERT_TRUE(unnamed ? file.Write(dir.File("taken"), {BytesOf("replacing")})
                          : file.WriteViaTemporaryName(dir.File("taken"), {BytesOf("replacing")}));
      EXPECT_TRUE(file.Replace(dir.File("taken"))) << unnamed;
    }
    EXPECT_EQ(test::FileContents(dir.File("taken")), "replacing");
    {
      // Written and never named: nothing stays.
      NewFile file;
      ASSERT_TRUE(unnamed ? file.Write(dir.File("taken"), {bytes})
                          : file.WriteViaTemporaryName(dir.File("taken"), {bytes}));
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"taken", "fifo", "free"})) << unnamed;
  }
}

}  // namespace
}  // namespace tuxia
