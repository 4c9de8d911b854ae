// Saving the shown picture: its name, the desktop folder it goes to, and a write that replaces
// a file whole or not at all.
#include "preview/save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/image_check.h"
#include "platform/shell/shell.h"
#include "preview/preview.h"
#include "support/memory_controls.h"
#include "support/scratch_home.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Encoded(const char* format, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return Bytes(data.begin(), data.end());
}

// Each test in a home folder of its own, whose XDG configuration names the desktop folder.
class TemporaryHome : public ::testing::Test {
 protected:
  void NameDesktop(const std::string& value) { scratch.NameDesktop(value); }

  test::ScratchHome scratch;
  const fs::path& home = scratch.Path();
};

TEST(Md5HexTest, GivesTheRfc1321Digests) {
  const struct {
    std::string input;
    std::string digest;
  } cases[] = {
      // The test suite of RFC 1321, appendix A.5.
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(BytesOf(c.input)), c.digest) << c.input;
}

using WriteFileBytesTest = TemporaryHome;

TEST_F(WriteFileBytesTest, WritesTheNonEmptyPartsInOrder) {
  const fs::path path = home / "out.png";
  const Bytes first = BytesOf("ab"), none, second = BytesOf(std::string("c\0d", 3));
  EXPECT_TRUE(WriteFileBytes(path.string(), {first, none, second}));
  EXPECT_EQ(test::FileContents(path), std::string("abc\0d", 5));
  EXPECT_TRUE(WriteFileBytes((home / "empty.png").string(), {none}));
  EXPECT_EQ(fs::file_size(home / "empty.png"), 0u);
}

TEST_F(WriteFileBytesTest, ReplacesAnExistingFileWhole) {
  const fs::path path = home / "out.png";
  std::ofstream(path) << "an older and longer content";
  EXPECT_TRUE(WriteFileBytes(path.string(), {BytesOf("new")}));
  EXPECT_EQ(test::FileContents(path), "new");
  EXPECT_EQ(test::FolderEntries(home).size(), 2u);  // the file and config/, no temporary left
}

TEST_F(WriteFileBytesTest, FailsWithoutLeavingAnythingBehind) {
  fs::create_directories(home / "folder.png" / "inside");
  EXPECT_FALSE(WriteFileBytes("", {BytesOf("x")}));
  EXPECT_FALSE(WriteFileBytes((home / "missing" / "out.png").string(), {BytesOf("x")}));
  EXPECT_FALSE(fs::exists(home / "missing"));
  // Written in full to the temporary file, then refused by the rename.
  EXPECT_FALSE(WriteFileBytes((home / "folder.png").string(), {BytesOf("x")}));
  EXPECT_TRUE(fs::is_directory(home / "folder.png" / "inside"));
  EXPECT_EQ(test::FolderEntries(home).size(), 2u);
}

TEST_F(WriteFileBytesTest, AWriteThatBreaksLeavesTheOldFileUntouched) {
  const fs::path path = home / "out.png";
  std::ofstream(path) << "old";
  // Files may grow to 1 KiB only: the write of 64 KiB fails midway.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit small{1024, limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = WriteFileBytes(path.string(), {Bytes(64 * 1024, 7)});
  setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_FALSE(written);
  EXPECT_EQ(test::FileContents(path), "old");
  EXPECT_EQ(test::FolderEntries(home).size(), 2u);
}

// True once process `pid` holds a file open in `folder`.
bool WritesInto(pid_t pid, const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.starts_with(folder.string() + "/")) return true;
  }
  return false;
}

// A picture's name as saves give it, 32 times `digit` (no extension).
std::string Picture(char digit) { return std::string(32, digit); }

using Save = bool (*)(std::string_view, std::initializer_list<std::span<const std::uint8_t>>);

// Starts `save` of half a gibibyte to `path` in a child process and kills the child while it
// writes; false when every try ended before the kill landed (the machine may be slow to look).
bool KillMidSave(Save save, const fs::path& path) {
  const Bytes block(64 << 20, 0x5a);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t child = fork();
    if (child == 0) {
      const std::span<const std::uint8_t> part(block);
      save(path.string(), {part, part, part, part, part, part, part, part});
      _exit(0);
    }
    while (!WritesInto(child, path.parent_path()) && waitpid(child, nullptr, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return true;
    fs::remove(path);
  }
  return false;
}

TEST_F(WriteFileBytesTest, ASaveKilledMidwayLeavesNothing) {
  const fs::path folder = home / "desktop";
  fs::create_directories(folder);
  ASSERT_TRUE(KillMidSave(WriteFileBytes, folder / "picture.png"));
  EXPECT_EQ(test::FolderEntries(folder), std::vector<fs::path>{});
}

// Sets the times of `path` back by `age`.
void Age(const fs::path& path, std::chrono::seconds age) {
  const timespec then{time(nullptr) - age.count(), 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

constexpr std::chrono::hours kTwoDays{48};

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  return ended;
}

// Where unnamed files cannot be made, a killed save leaves its temporary file; the first save of
// another process into the folder removes it once it is a day old.
TEST_F(WriteFileBytesTest, ALaterSaveRemovesTheTemporaryFileOfAKilledOne) {
  const fs::path folder = home / "desktop";
  fs::create_directories(folder);
  ASSERT_TRUE(KillMidSave(WriteFileBytesViaTemporaryName, folder / (Picture('7') + ".png")));
  const std::vector<fs::path> left = test::FolderEntries(folder);
  ASSERT_EQ(left.size(), 1u);
  Age(left[0], kTwoDays);
  EXPECT_TRUE(WriteFileBytesViaTemporaryName((folder / "next.png").string(), {BytesOf("x")}));
  EXPECT_EQ(test::FolderEntries(folder), std::vector{folder / "next.png"});
}

// Only temporary files that saves left behind in processes of this user that no longer run go,
// whichever way the save writes: those of pictures under any name a template gives and of their
// records too. A file that only looks alike stays, however old.
TEST_F(WriteFileBytesTest, LeavesTheTemporaryFilesOfRunningProcessesAndOtherFiles) {
  const pid_t ended = EndedProcess();
  const std::string alive = std::to_string(getpid());
  for (const Save save : {WriteFileBytes, WriteFileBytesViaTemporaryName}) {
    // A folder of its own for each way: a process reads a folder at its first save there only.
    const fs::path folder = home / (save == WriteFileBytes ? "unnamed" : "named");
    const std::string ofEnded = ".part-" + std::to_string(ended);
    fs::create_directories(folder / (Picture('d') + ".png" + ofEnded + "-2"));
    const std::vector<std::string> kept = {Picture('b') + ".png.part-" + alive + "-7",
                                           "notes.part-x-1",
                                           ".part-1-1",
                                           "c.png",
                                           Picture('e') + ".png" + ofEnded + "-1-old",
                                           "report.png" + ofEnded + "-",
                                           "report.png" + ofEnded};
    for (const std::string& name : kept) std::ofstream(folder / name) << "kept";
    const std::vector<std::string> left = {
        Picture('a') + ".png" + ofEnded + "-1", "554693 花.jpg" + ofEnded + "-3",
        "pic (2).png" + ofEnded + "-4", "554693 花.jpg.json" + ofEnded + "-5"};
    for (const std::string& name : left) std::ofstream(folder / name) << "left";
    // Another user's leftover is theirs to clean.
    const std::string others = "theirs.png" + ofEnded + "-6";
    std::ofstream(folder / others) << "theirs";
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
      ASSERT_EQ(chown((folder / others).c_str(), 65534, 65534), 0);
    }
    for (const fs::path& entry : test::FolderEntries(folder)) Age(entry, kTwoDays);
    EXPECT_TRUE(save((folder / "new.png").string(), {BytesOf("x")}));
    std::vector<fs::path> expected = {folder / "new.png",
                                      folder / (Picture('d') + ".png" + ofEnded + "-2")};
    for (const std::string& name : kept) expected.push_back(folder / name);
    if (asRoot) expected.push_back(folder / others);
    std::vector<fs::path> entries = test::FolderEntries(folder);
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
  }
}

// A save on another machine sharing the folder may still be writing its temporary file: only
// one left unwritten for more than a day is taken for a leftover.
TEST_F(WriteFileBytesTest, RemovesOnlyLeftoversOlderThanADay) {
  const std::string ofEnded = ".png.part-" + std::to_string(EndedProcess());
  const struct {
    std::chrono::seconds age;
    bool removed;
  } cases[] = {
      {std::chrono::seconds(0), false},
      {std::chrono::hours(23), false},
      {std::chrono::hours(25), true},
      {std::chrono::hours(24 * 400), true},
  };
  for (const Save save : {WriteFileBytes, WriteFileBytesViaTemporaryName}) {
    for (const auto& c : cases) {
      const fs::path folder = home / ("desktop-" + std::to_string(c.age.count()) +
                                      (save == WriteFileBytes ? "-unnamed" : "-named"));
      fs::create_directories(folder);
      const fs::path leftover = folder / (Picture('a') + ofEnded + "-1");
      std::ofstream(leftover) << "left";
      Age(leftover, c.age);
      EXPECT_TRUE(save((folder / "new.png").string(), {BytesOf("x")}));
      EXPECT_EQ(fs::exists(leftover), !c.removed) << c.age.count() << " s";
    }
  }
}

// Reading a folder costs in proportion to its files: a process reads it at its first save there
// only, and a leftover that turns up later stays until another process saves there.
TEST_F(WriteFileBytesTest, ReadsAFolderForLeftoversAtTheFirstSaveOnly) {
  const std::string ofEnded = ".png.part-" + std::to_string(EndedProcess());
  for (const Save save : {WriteFileBytes, WriteFileBytesViaTemporaryName}) {
    const fs::path folder = home / (save == WriteFileBytes ? "unnamed" : "named");
    const fs::path other = home / (save == WriteFileBytes ? "unnamed-other" : "named-other");
    fs::create_directories(folder);
    fs::create_directories(other);
    EXPECT_TRUE(save((folder / "first.png").string(), {BytesOf("x")}));
    for (const fs::path& where : {folder, other}) {
      std::ofstream(where / (Picture('a') + ofEnded + "-1")) << "left";
      Age(where / (Picture('a') + ofEnded + "-1"), kTwoDays);
      EXPECT_TRUE(save((where / "second.png").string(), {BytesOf("x")}));
    }
    EXPECT_TRUE(fs::exists(folder / (Picture('a') + ofEnded + "-1")));
    EXPECT_FALSE(fs::exists(other / (Picture('a') + ofEnded + "-1")));
  }
}

TEST_F(WriteFileBytesTest, TheNewFileFollowsTheUmask) {
  for (const Save save : {WriteFileBytes, WriteFileBytesViaTemporaryName}) {
    for (const mode_t mask : {022, 077, 002, 0}) {
      const fs::path path = home / "masked.png";
      fs::remove(path);
      const mode_t before = umask(mask);
      EXPECT_TRUE(save(path.string(), {BytesOf("x")}));
      umask(before);
      struct stat status {};
      ASSERT_EQ(stat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
  }
}

using DesktopFolderTest = TemporaryHome;

TEST_F(DesktopFolderTest, IsTheXdgDesktopEndingInOneSlash) {
  NameDesktop("$HOME/桌面");
  EXPECT_EQ(platform::DesktopFolderPath(), home.string() + "/桌面/");
  NameDesktop("$HOME/Desk/");
  EXPECT_EQ(platform::DesktopFolderPath(), home.string() + "/Desk/");
  fs::remove(home / "config" / "user-dirs.dirs");
  EXPECT_EQ(platform::DesktopFolderPath(), home.string() + "/Desktop/");
  EXPECT_EQ(test::FolderEntries(home).size(), 1u);  // nothing created
}

TEST(DecodesAsImageTest, AcceptsOnlyWholePictures) {
  const Bytes png = Encoded("PNG", 40, 30);
  const struct {
    Bytes bytes;
    bool image;
  } cases[] = {
      {png, true},
      {Encoded("JPG", 40, 30), true},
      {Bytes(png.begin(), png.begin() + 8), false},  // the signature alone
      {BytesOf("<html>Not Found</html>"), false},
      {Bytes(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::DecodesAsImage(c.bytes), c.image) << c.bytes.size();
}

class DownloadChosenTest : public TemporaryHome {
 protected:
  void SetUp() override {
    desktop = home / "Desktop";
    NameDesktop("$HOME/Desktop");
    fs::create_directories(desktop);
  }

  fs::path desktop;
  MemoryControls controls;
};

TEST_F(DownloadChosenTest, SavesThePictureUnderTheDigestOfItsBytes) {
  // A JPEG keeps its bytes under the ".png" name.
  for (const Bytes& picture : {Encoded("PNG", 64, 48), Encoded("JPG", 64, 48)}) {
    fs::remove_all(desktop);
    fs::create_directories(desktop);
    controls.SetPictureBytes(picture);
    OnDownloadChosen(controls);
    const fs::path saved = desktop / (Md5Hex(picture) + ".png");
    EXPECT_EQ(test::FolderEntries(desktop), std::vector{saved});
    EXPECT_EQ(test::FileContents(saved), std::string(picture.begin(), picture.end()));
  }
}

TEST_F(DownloadChosenTest, SavingTwiceLeavesOneUnchangedFile) {
  const Bytes picture = Encoded("PNG", 64, 48);
  controls.SetPictureBytes(picture);
  OnDownloadChosen(controls);
  OnDownloadChosen(controls);
  const fs::path saved = desktop / (Md5Hex(picture) + ".png");
  EXPECT_EQ(test::FolderEntries(desktop), std::vector{saved});
  EXPECT_EQ(test::FileContents(saved), std::string(picture.begin(), picture.end()));
}

TEST_F(DownloadChosenTest, SavesNothingThatIsNotAPicture) {
  for (const Bytes& held : {Bytes(), BytesOf("<h1>Not Found</h1>")}) {
    controls.SetPictureBytes(held);
    OnDownloadChosen(controls);
    EXPECT_TRUE(test::FolderEntries(desktop).empty()) << held.size();
  }
}

// A FIFO on the desktop under the picture's name is never waited on: 下载 puts the picture in
// its place, as it does with any file of other bytes there.
TEST_F(DownloadChosenTest, AFifoUnderThePicturesNameIsReplacedWithoutWaiting) {
  const Bytes picture = Encoded("PNG", 64, 48);
  const fs::path saved = desktop / (Md5Hex(picture) + ".png");
  ASSERT_EQ(mkfifo(saved.c_str(), 0644), 0);
  controls.SetPictureBytes(picture);
  auto download = std::async(std::launch::async, [&] { OnDownloadChosen(controls); });
  if (download.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "下载 waits on a FIFO";
    // Lets it go: a writer opens the FIFO it waits on.
    while (download.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      close(open(saved.c_str(), O_WRONLY | O_NONBLOCK));
    }
    return;
  }
  EXPECT_EQ(test::FolderEntries(desktop), std::vector{saved});
  EXPECT_EQ(test::FileContents(saved), std::string(picture.begin(), picture.end()));
}

TEST_F(DownloadChosenTest, AMissingDesktopIsNotCreated) {
  fs::remove(desktop);
  controls.SetPictureBytes(Encoded("PNG", 8, 8));
  OnDownloadChosen(controls);
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_EQ(test::FolderEntries(home).size(), 1u);
}

}  // namespace
}  // namespace tuxia
