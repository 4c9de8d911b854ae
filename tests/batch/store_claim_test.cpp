// The store's claims on names that are not simply free: long fields beside the digest, records
// beside pictures that another name's record could meet, and names that hold no regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/store.h"
#include "local_servers.h"
#include "preview/save.h"
#include "store_pictures.h"
#include "text/codepage.h"

namespace tuxia::batch {
namespace {

namespace fs = std::filesystem;

using fixtures::FileText;
using fixtures::MaterialOf;
using fixtures::PictureOf;
using fixtures::Png;
using fixtures::Text;

Naming NamingOf(std::string_view text, std::string keyword = "花", bool writeInfo = false) {
  std::string error;
  Naming naming;
  const auto parsed = NameTemplate::Parse(text, &error);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << error;
  if (parsed) naming.name = *parsed;
  naming.keyword = std::move(keyword);
  naming.writeInfo = writeInfo;
  return naming;
}

std::size_t FilesIn(const fs::path& folder) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files += entry.is_regular_file();
  return files;
}

std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Long keywords and titles under templates with the digest: every picture saved is on disk with
// its bytes under a name that holds its digest, however much of the fields the name gives up.
TEST(StoreClaimTest, LongFieldsNeverCostADigestOrAPicture) {
  test::TempDir dir;
  const struct {
    std::string text;
    std::string keyword;
    std::string title;
  } cases[] = {
      {"{keyword} {md5}.{ext}", Repeated("花", 80), "t"},
      {"{keyword} {md5}.{ext}", Repeated("k", 240), "t"},
      {"{title}-{md5}.{ext}", "k", Repeated("红花", 40)},
      {"{title} {keyword} {md5}", Repeated("花", 50), Repeated("红", 60)},
      {"{keyword}/{title} {md5}.{ext}", Repeated("花", 100), Repeated("红", 80)},
      {Repeated("图", 60) + "{title}{md5}.png", "k", "t"},
  };
  int round = 0;
  for (const auto& c : cases) {
    const std::string folder = dir.File(std::to_string(++round));
    fs::create_directory(folder);
    PictureStore store(folder, NamingOf(c.text, c.keyword));
    std::size_t saved = 0;
    for (int i = 0; i < 6; ++i) {
      const Bytes picture = Png(std::to_string(round * 100 + i));
      const Saved result = store.Save(MaterialOf(c.title, i), PictureOf(picture));
      ASSERT_EQ(result.outcome, SaveOutcome::kSaved) << c.text << ": " << result.failure;
      ++saved;
      EXPECT_NE(fs::path(result.path).filename().string().find(result.md5), std::string::npos)
          << result.path;
      EXPECT_LE(fs::path(result.path).filename().string().size(), kFileNameLimit);
    }
    // Each picture, saved again, is found where it went.
    for (int i = 0; i < 6; ++i) {
      const Bytes picture = Png(std::to_string(round * 100 + i));
      const Saved again = store.Save(MaterialOf(c.title, i), PictureOf(picture));
      EXPECT_EQ(again.outcome, SaveOutcome::kExists) << c.text;
      EXPECT_EQ(FileText(again.path), Text(picture)) << c.text;
    }
    EXPECT_EQ(FilesIn(folder), saved) << c.text;
  }
}

// A template without an extension can name a picture "x.json", where the record of picture "x"
// would go: neither takes the other's place, in either order.
TEST(StoreClaimTest, ARecordNeverReplacesAPicture) {
  test::TempDir dir;
  for (const bool recordFirst : {true, false}) {
    const std::string folder = dir.File(recordFirst ? "record-first" : "picture-first");
    fs::create_directory(folder);
    PictureStore store(folder, NamingOf("{title}", "花", true));
    const struct {
      std::string title;
      Bytes bytes;
    } saves[] = {{"x", Png("x")}, {"x.json", Png("x.json")}};
    std::vector<Saved> saved;
    for (int i = 0; i < 2; ++i) {
      const auto& save = saves[recordFirst ? i : 1 - i];
      saved.push_back(store.Save(MaterialOf(save.title), PictureOf(save.bytes)));
      ASSERT_EQ(saved.back().outcome, SaveOutcome::kSaved) << saved.back().failure;
      EXPECT_EQ(FileText(saved.back().path), Text(save.bytes));
      const std::string record = FileText(saved.back().path + ".json");
      EXPECT_NE(record.find("\"title\": \"" + save.title + "\""), std::string::npos) << record;
    }
    // Both pictures where they were saved, and a record beside each.
    for (const Saved& s : saved) {
      const std::string text = FileText(s.path);
      EXPECT_EQ(Md5Hex(Bytes(text.begin(), text.end())), s.md5) << s.path;
      EXPECT_TRUE(fs::exists(s.path + ".json")) << s.path;
    }
    EXPECT_EQ(FilesIn(folder), 4u);
  }
}

// A job that finds a picture another job has just saved never leaves its own record in the place
// of the saver's.
TEST(StoreClaimTest, TheSaversRecordStays) {
  test::TempDir dir;
  PictureStore store(dir.path(), NamingOf("{md5}.{ext}", "花", true));
  for (int round = 0; round < 60; ++round) {
    const Bytes picture = Png("round " + std::to_string(round));
    Saved saved[2];
    std::latch start(2);
    std::thread jobs[2];
    for (int i = 0; i < 2; ++i) {
      jobs[i] = std::thread([&, i] {
        start.arrive_and_wait();
        saved[i] = store.Save(MaterialOf(i == 0 ? "甲" : "乙", i), PictureOf(picture));
      });
    }
    for (std::thread& job : jobs) job.join();
    ASSERT_NE(saved[0].outcome, saved[1].outcome) << round;
    const int saver = saved[0].outcome == SaveOutcome::kSaved ? 0 : 1;
    const std::string record = FileText(saved[saver].path + ".json");
    EXPECT_NE(record.find(saver == 0 ? "甲" : "乙"), std::string::npos)
        << "round " << round << ": the record of the job that found the picture: " << record;
  }
}

// Anything but a regular file under a picture's name, a FIFO above all, is a name taken: the
// picture goes under the next count, even under a name by digest, and no save waits on it.
TEST(StoreClaimTest, WhatIsNoRegularFileIsATakenNameAndNeverWaitedOn) {
  test::TempDir dir;
  const Bytes picture = Png("p");
  const std::string md5 = Md5Hex(picture);
  std::ofstream(dir.File("same.png"), std::ios::binary) << Text(picture);
  const std::vector<std::string> fifos = {dir.File("1.png"), dir.File(md5 + ".png")};
  for (const std::string& fifo : fifos) ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directory(dir.File("2.png"));
  // A link to a file of the very bytes, and one to nowhere.
  fs::create_symlink(dir.File("same.png"), dir.File("3.png"));
  fs::create_symlink(dir.File("nowhere"), dir.File("4.png"));
  const struct {
    std::string text;
    int id;
    std::string file;
  } cases[] = {
      {"{id}.{ext}", 1, "1 (2).png"},     {"{id}.{ext}", 2, "2 (2).png"},
      {"{id}.{ext}", 3, "3 (2).png"},     {"{id}.{ext}", 4, "4 (2).png"},
      {"{md5}.png", 1, md5 + " (2).png"},
  };
  auto saves = std::async(std::launch::async, [&] {
    std::vector<Saved> saved;
    for (const auto& c : cases) {
      PictureStore store(dir.path(), NamingOf(c.text));
      saved.push_back(store.Save(MaterialOf("t", c.id), PictureOf(picture)));
    }
    return saved;
  });
  if (saves.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "a save waits on a FIFO";
    // Lets the stuck save go: a writer opens the FIFO it waits on.
    while (saves.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      for (const std::string& fifo : fifos) close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    return;
  }
  const std::vector<Saved> saved = saves.get();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(saved[i].outcome, SaveOutcome::kSaved) << cases[i].file << ": " << saved[i].failure;
    EXPECT_EQ(saved[i].path, dir.File(cases[i].file));
    EXPECT_EQ(FileText(dir.File(cases[i].file)), Text(picture)) << cases[i].file;
  }
  for (const std::string& fifo : fifos) EXPECT_TRUE(fs::is_fifo(fifo)) << fifo;
  EXPECT_TRUE(fs::is_directory(dir.File("2.png")));
  EXPECT_TRUE(fs::is_symlink(dir.File("3.png")));
  EXPECT_TRUE(fs::is_symlink(dir.File("4.png")));
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
}

}  // namespace
}  // namespace tuxia::batch
