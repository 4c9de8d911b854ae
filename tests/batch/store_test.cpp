// The store on a real folder: names from the template, a count for another picture under a name
// already taken, nothing overwritten, the record beside each picture, two jobs that save the same
// picture at once (as two materials of one listing may), and the reasons of failed writes.
#include "batch/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/picture_info.h"
#include "local_servers.h"
#include "preview/save.h"
#include "store_pictures.h"
#include "text/codepage.h"

namespace tuxia::batch {
namespace {

namespace fs = std::filesystem;

using fixtures::FileText;
using fixtures::Jpeg;
using fixtures::MaterialOf;
using fixtures::PictureOf;
using fixtures::Png;
using fixtures::Text;

Naming NamingOf(std::string_view text, bool writeInfo = false) {
  std::string error;
  Naming naming;
  naming.name = *NameTemplate::Parse(text, &error);
  naming.keyword = "花";
  naming.category = RadioButton::Element;
  naming.writeInfo = writeInfo;
  return naming;
}

class StoreTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(StoreTest, AnotherPictureUnderATakenNameGetsACountAndNothingIsOverwritten) {
  // Not the store's: a file of other bytes under a name that a picture will want.
  std::ofstream(dir.File("草.png")) << "a file of the user's";
  PictureStore store(dir.path(), NamingOf("{title}.{ext}"));
  const Bytes a = Png("a");
  const Bytes b = Png("b");
  const Bytes c = Png("c");
  const struct {
    std::string title;
    Bytes bytes;
    SaveOutcome outcome;
    std::string file;
  } saves[] = {
      {"花", a, SaveOutcome::kSaved, "花.png"},
      {"花", a, SaveOutcome::kExists, "花.png"},
      {"花", b, SaveOutcome::kSaved, "花 (2).png"},
      {"花", c, SaveOutcome::kSaved, "花 (3).png"},
      {"花", b, SaveOutcome::kExists, "花 (2).png"},
      {"花", Jpeg("a"), SaveOutcome::kSaved, "花.jpg"},
      {"叶", b, SaveOutcome::kSaved, "叶.png"},
      {"草", a, SaveOutcome::kSaved, "草 (2).png"},
      // A prefix of a picture's bytes is another picture.
      {"花", Png(""), SaveOutcome::kSaved, "花 (4).png"},
  };
  for (const auto& s : saves) {
    const Saved saved = store.Save(MaterialOf(s.title), PictureOf(s.bytes));
    EXPECT_EQ(saved.outcome, s.outcome) << s.file;
    EXPECT_EQ(saved.path, dir.File(s.file));
    EXPECT_EQ(saved.md5, Md5Hex(s.bytes));
    EXPECT_EQ(FileText(dir.File(s.file)), Text(s.bytes)) << s.file;
  }
  EXPECT_EQ(FileText(dir.File("草.png")), "a file of the user's");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 8);
}

TEST_F(StoreTest, TheDefaultNameIsTheWindowsAndFoldersComeFromTheTemplate) {
  PictureStore plain(dir.path());
  const Bytes picture = Jpeg("x");
  const std::string name = Md5Hex(picture) + ".png";
  EXPECT_EQ(plain.Save(MaterialOf("花"), PictureOf(picture)).path, dir.File(name));
  EXPECT_EQ(plain.Save(MaterialOf("叶"), PictureOf(picture)).outcome, SaveOutcome::kExists);
  EXPECT_EQ(FileText(dir.File(name)), Text(picture));
  // A name that holds the digest names these bytes alone: a file of other bytes under it is a
  // damaged or edited copy, replaced as 下载 replaces it, never a reason for "<md5> (2).png".
  std::ofstream(dir.File(name), std::ios::trunc) << "edited";
  const Saved mended = plain.Save(MaterialOf("花"), PictureOf(picture));
  EXPECT_EQ(mended.outcome, SaveOutcome::kSaved);
  EXPECT_EQ(mended.path, dir.File(name));
  EXPECT_EQ(FileText(dir.File(name)), Text(picture));
  EXPECT_FALSE(fs::exists(dir.File(Md5Hex(picture) + " (2).png")));

  PictureStore folders(dir.path(), NamingOf("{keyword}/{category}/{page}-{row} {id}.{ext}"));
  const Saved saved = folders.Save(MaterialOf("花", 1234), PictureOf(picture));
  EXPECT_EQ(saved.outcome, SaveOutcome::kSaved);
  EXPECT_EQ(saved.path, dir.File("花/element/2-7 1234.jpg"));
  EXPECT_EQ(FileText(saved.path), Text(picture));
}

// Jobs that save at the same moment under one name: each picture gets one name of its own, and
// a job whose bytes another job is writing finds them there.
TEST_F(StoreTest, JobsAtOnceUnderOneNameShareOutTheCounts) {
  PictureStore store(dir.path(), NamingOf("same.{ext}"));
  const std::vector<Bytes> pictures = {Png("1"), Png("2"), Png("3"), Png("4")};
  std::vector<Saved> saved(16);
  std::vector<std::thread> jobs;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    jobs.emplace_back([&, i] {
      saved[i] = store.Save(MaterialOf("x"), PictureOf(pictures[i % pictures.size()]));
    });
  }
  for (std::thread& job : jobs) job.join();
  std::map<std::string, std::set<std::string>> pathsOf;  // by MD5
  std::size_t written = 0;
  for (const Saved& s : saved) {
    ASSERT_NE(s.outcome, SaveOutcome::kFailed) << s.failure;
    written += s.outcome == SaveOutcome::kSaved;
    pathsOf[s.md5].insert(s.path);
  }
  EXPECT_EQ(written, pictures.size());
  std::set<std::string> files;
  for (const Bytes& picture : pictures) {
    ASSERT_EQ(pathsOf[Md5Hex(picture)].size(), 1u);
    const std::string path = *pathsOf[Md5Hex(picture)].begin();
    EXPECT_EQ(FileText(path), Text(picture));
    files.insert(path);
  }
  EXPECT_EQ(files, (std::set<std::string>{dir.File("same.png"), dir.File("same (2).png"),
                                          dir.File("same (3).png"), dir.File("same (4).png")}));
}

TEST_F(StoreTest, ARecordBesideEachPictureAndNoneReplacedForAPicturePresent) {
  PictureStore store(dir.path(), NamingOf("{md5}.{ext}", true));
  const Bytes picture = Png("p");
  const std::string file = dir.File(Md5Hex(picture) + ".png");
  Picture first = PictureOf(picture);
  first.fetched = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  EXPECT_EQ(store.Save(MaterialOf("红花", 11), first).outcome, SaveOutcome::kSaved);
  const std::string record = FileText(file + ".json");
  PictureInfo info;
  info.keyword = "花";
  info.category = "element";
  info.page = 2;
  info.row = "7";
  info.title = "红花";
  info.material = "http://host/sucai/11.html";
  info.picture = "http://host/img/sucai/1.png";
  info.md5 = Md5Hex(picture);
  info.bytes = picture.size();
  info.width = 64;
  info.height = 48;
  info.contentType = "image/png";
  info.fetched = first.fetched;
  EXPECT_EQ(record, InfoRecordText(info));

  // Another material with the same picture: present, and the first material's record stays.
  EXPECT_EQ(store.Save(MaterialOf("白花", 12), PictureOf(picture)).outcome, SaveOutcome::kExists);
  EXPECT_EQ(FileText(file + ".json"), record);
  // A picture present without a record gets one.
  fs::remove(file + ".json");
  EXPECT_EQ(store.Save(MaterialOf("白花", 12), PictureOf(picture)).outcome, SaveOutcome::kExists);
  EXPECT_NE(FileText(file + ".json").find("\"title\": \"白花\""), std::string::npos);
}

TEST_F(StoreTest, AFolderThatCannotBeMadeFailsThePicture) {
  std::ofstream(dir.File("花")) << "a file where a folder should go";
  PictureStore store(dir.path(), NamingOf("{keyword}/{md5}.png"));
  const Saved saved = store.Save(MaterialOf("x"), PictureOf(Png("f")));
  EXPECT_EQ(saved.outcome, SaveOutcome::kFailed);
  EXPECT_EQ(saved.failure, "cannot save into " + dir.File("花") + ": it is a file, not a folder");
  EXPECT_EQ(FileText(dir.File("花")), "a file where a folder should go");
}

// "exists" is what lets a material into the archive: it must mean that the file is there, even
// while the job that got to it first is still writing it.
TEST(PictureStoreTest, ExistsOnlyOnceTheFileIsOnDisk) {
  test::TempDir dir;
  PictureStore store(dir.path());
  // Large enough that one write is still going when the other job asks for the name.
  constexpr std::size_t kBytes = std::size_t{32} << 20;
  for (std::uint8_t round = 0; round < 4; ++round) {
    const Bytes picture(kBytes, round);
    Saved saved[2];
    bool onDisk[2] = {false, false};
    std::latch start(2);
    std::thread jobs[2];
    for (int i = 0; i < 2; ++i) {
      jobs[i] = std::thread([&, i] {
        start.arrive_and_wait();
        saved[i] = store.Save(Material{}, PictureOf(picture));
        std::error_code error;
        onDisk[i] = std::filesystem::file_size(saved[i].path, error) == kBytes;
      });
    }
    for (std::thread& job : jobs) job.join();
    EXPECT_NE(saved[0].outcome, saved[1].outcome) << int(round);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NE(saved[i].outcome, SaveOutcome::kFailed) << saved[i].failure;
      EXPECT_TRUE(onDisk[i]) << "round " << int(round) << ": "
                             << (saved[i].outcome == SaveOutcome::kExists ? "exists" : "saved")
                             << " before the file was whole";
    }
  }
}

TEST(PictureStoreTest, AFailedWriteSaysTheSystemsReasonAndWhetherItWouldRepeat) {
  test::TempDir dir;
  PictureStore store(dir.File("missing"));
  const Saved saved = store.Save(Material{}, PictureOf(Bytes{1, 2, 3}));
  EXPECT_EQ(saved.outcome, SaveOutcome::kFailed);
  EXPECT_EQ(saved.error, ENOENT);
  EXPECT_EQ(saved.failure,
            "cannot write into " + dir.File("missing") + ": No such file or directory");
  const struct {
    int error;
    bool repeats;
  } cases[] = {{EACCES, true}, {EPERM, true},   {EROFS, true},   {ENOSPC, true},
               {EDQUOT, true}, {ENOENT, false}, {EISDIR, false}, {EIO, false}};
  for (const auto& c : cases) EXPECT_EQ(FailsForEveryFile(c.error), c.repeats) << c.error;
}

// A folder of the template that cannot be made gives the system's reason and errno, so that a
// run stops at one that would fail for every folder, as at a picture's write.
TEST(PictureStoreTest, AFolderThatCannotBeMadeSaysTheSystemsReason) {
  test::TempDir dir;
  const std::string out = dir.File("out");
  fs::create_directory(out);
  fs::permissions(out, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Root may write anywhere: the save runs as nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    PictureStore store(out, NamingOf("{keyword}/{md5}.png"));
    const Saved saved = store.Save(MaterialOf("t"), PictureOf(Png("x")));
    const std::string said = std::to_string(saved.error) + " " + saved.failure;
    _exit(write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 3);
  }
  close(channel[1]);
  std::string said;
  char chunk[512];
  for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;) said.append(chunk, got);
  close(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said,
            std::to_string(EACCES) + " cannot make the folder " + out + "/花: Permission denied");
}

}  // namespace
}  // namespace tuxia::batch
