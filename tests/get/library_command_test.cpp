// tuxia-library as a user runs it: a child process with its own data folder, over real picture
// files and tuxia-get's records beside them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/picture_info.h"
#include "library/library.h"

namespace tuxia::get {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// A temporary folder for one test, removed with everything under it when the object is destroyed.
// mkdtemp fills in the XXXXXX of the local array in place, and path_ copies the result before that
// array goes out of scope.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/tuxia-library-command-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Scratch() { fs::remove_all(path_); }
  [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The tests read and break this file directly. It is the library path they expect tuxia-library
  // to use once RunLibrary points XDG_DATA_HOME at the scratch data folder.
  [[nodiscard]] std::string LibraryFile() const { return File("data/tuxia/library.sqlite3"); }

 private:
  std::string path_;
};

// status stays -1 only if nothing fills it. RunLibrary always sets it to the exit code, or to 128
// plus the signal number.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the failed stream yields no characters.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// tuxia-library with `arguments`, its library under the scratch folder's data/.
Ran RunLibrary(const Scratch& scratch, const std::vector<std::string>& arguments) {
  // The child's output goes to files rather than pipes, so the parent only has to wait for it and
  // then read both files.
  const std::string out = scratch.File("out.txt");
  const std::string err = scratch.File("err.txt");
  const pid_t child = fork();
  if (child == 0) {
    // This runs only in the child, so the parent's environment is unchanged. The library therefore
    // lands under the scratch data folder.
    setenv("XDG_DATA_HOME", scratch.File("data").c_str(), 1);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Codes 120 and 121 mark a failed redirection or a failed execv. Tests that expect 0, 1 or 2
    // then report a mismatch instead of passing.
    if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(120);
    // argv[0] is the program path. The const_casts are only there because execv takes non-const
    // pointers. The argument strings stay alive until execv replaces the process.
    std::vector<char*> argv = {const_cast<char*>(TUXIA_LIBRARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    // execv needs the argument list to end with a null pointer.
    argv.push_back(nullptr);
    execv(TUXIA_LIBRARY, argv.data());
    _exit(121);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Maps the raw wait status to one number. For example, a child killed by signal 9 gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Contents(out),
          Contents(err)};
}

// A PNG of one pixel, told apart from the others by the bytes after its end.
std::string Png(const std::string& tail) {
  static const unsigned char kPixel[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
      0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // sizeof gives the array's byte count. The tail is appended after the fixed bytes, so two calls
  // with the same tail produce identical files and the same md5.
  return std::string(reinterpret_cast<const char*>(kPixel), sizeof kPixel) + tail;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Parent folders are made first, so any nested path can be written. An existing file is
  // truncated.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture as tuxia-get leaves it: the file and its record beside it.
void SavePicture(const std::string& path, const std::string& title, const std::string& material) {
  // The title doubles as the tail, so pictures with different titles have different contents and
  // hashes.
  WriteFile(path, Png(title));
  batch::PictureInfo info;
  info.keyword = "花";
  info.category = "元素";
  info.title = title;
  info.material = material;
  info.picture = material + ".png";
  // A fixed instant, so every record is written the same way on every run.
  info.fetched = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  // The record sits at the picture's path plus ".json", where import looks for the title, address,
  // keyword and category.
  WriteFile(path + ".json", batch::InfoRecordText(info));
}

// Only text ended by a newline counts as a line. For example, "a\nb" gives {"a"}, and empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A file deleted and another edited in place, same size, same time: verify hashes, lists both
// and exits 1; --fix marks them so; forget --missing takes the deleted one's record.
TEST(LibraryCommandTest, VerifyListsADeletedAndAnEditedFile) {
  Scratch scratch;
  const std::string gone = scratch.File("pictures/a.png");
  const std::string edited = scratch.File("pictures/b.png");
  const std::string kept = scratch.File("pictures/c.png");
  WriteFile(gone, Png("a"));
  WriteFile(edited, Png("b"));
  WriteFile(kept, Png("c"));
  ASSERT_EQ(RunLibrary(scratch, {"import", scratch.File("pictures")}).status, 0);
  // Right after import every file matches its record, so verify reports nothing and exits 0.
  EXPECT_EQ(RunLibrary(scratch, {"verify"}).status, 0);

  fs::remove(gone);
  // b.png is rewritten with a one-byte tail like before, so its size is unchanged, and its old
  // modification time is restored. Only the content hash can tell it changed.
  const auto time = fs::last_write_time(edited);
  WriteFile(edited, Png("x"));
  fs::last_write_time(edited, time);
  const Ran verified = RunLibrary(scratch, {"verify"});
  EXPECT_EQ(verified.status, 1);
  EXPECT_THAT(Lines(verified.out), ElementsAre("missing\t" + gone, "changed\t" + edited));

  // --fix still exits 1 because of the mismatches, but it also stores their states in the library.
  ASSERT_EQ(RunLibrary(scratch, {"verify", "--fix"}).status, 1);
  auto opened = library::Library::Open(scratch.LibraryFile());
  ASSERT_TRUE(opened.library) << opened.unavailable;
  std::vector<library::State> states;
  for (const library::Record& record : opened.library->All().value) states.push_back(record.state);
  EXPECT_THAT(states, ElementsAre(library::State::kMissing, library::State::kChanged,
                                  library::State::kPresent));
  // Closes the library here before the next child process opens the same file.
  opened.library.reset();

  const Ran forgotten = RunLibrary(scratch, {"forget", "--missing"});
  EXPECT_EQ(forgotten.status, 0);
  // Only the record marked missing is forgotten, so the following verify still reports the edited
  // file.
  EXPECT_THAT(Lines(forgotten.out), ElementsAre("forgot\t" + gone));
  EXPECT_THAT(Lines(RunLibrary(scratch, {"verify"}).out), ElementsAre("changed\t" + edited));
}

// The fixer for a moved folder: its pictures recorded at their new paths, titles and addresses
// from the records beside them, and find gives the new paths only.
TEST(LibraryCommandTest, ImportOfAMovedFolderGivesTheNewPathsToFind) {
  Scratch scratch;
  SavePicture(scratch.File("old/花/1.png"), "红色的花", "http://s/1.html");
  SavePicture(scratch.File("old/花/2.png"), "黄色的花", "http://s/2.html");
  ASSERT_EQ(RunLibrary(scratch, {"import", scratch.File("old")}).status, 0);
  EXPECT_THAT(Lines(RunLibrary(scratch, {"find", "色的花"}).out),
              ElementsAre(scratch.File("old/花/1.png") + "\t红色的花\thttp://s/1.html",
                          scratch.File("old/花/2.png") + "\t黄色的花\thttp://s/2.html"));

  // Moving the folder leaves both old records pointing at paths that no longer exist. The next
  // import counts them in its message on standard error.
  fs::rename(scratch.File("old"), scratch.File("new"));
  const Ran imported = RunLibrary(scratch, {"import", scratch.File("new")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_THAT(imported.err, HasSubstr("2 records of files no longer there marked missing"));
  EXPECT_THAT(Lines(RunLibrary(scratch, {"find", "色的花"}).out),
              ElementsAre(scratch.File("new/花/1.png") + "\t红色的花\thttp://s/1.html",
                          scratch.File("new/花/2.png") + "\t黄色的花\thttp://s/2.html"));
  // Checks the field order of a --json line. host is "s", the host part of the material address.
  const Ran json = RunLibrary(scratch, {"find", "--json", "红色"});
  EXPECT_THAT(Lines(json.out),
              ElementsAre(HasSubstr("\"path\": \"" + scratch.File("new/花/1.png") +
                                    "\", \"title\": \"红色的花\", \"material\": "
                                    "\"http://s/1.html\", \"keyword\": \"花\", \"category\": "
                                    "\"元素\", \"host\": \"s\"")));
}

// Neither a symbolic link out of the folder nor a file that is no picture is recorded, and a
// broken record beside a picture is passed over.
TEST(LibraryCommandTest, ImportTakesThePicturesOfTheFolderOnly) {
  Scratch scratch;
  // This picture lies outside "in" and is reached only through the two symbolic links made below.
  SavePicture(scratch.File("outside/far.png"), "远处", "http://s/9.html");
  WriteFile(scratch.File("in/near.png"), Png("near"));
  // A record cut off mid-string. Import should still take the picture, with an empty title.
  WriteFile(scratch.File("in/near.png.json"), "{\"title\": \"半截");
  WriteFile(scratch.File("in/notes.txt"), "not a picture");
  fs::create_directory_symlink(scratch.File("outside"), scratch.File("in/link"));
  fs::create_symlink(scratch.File("outside/far.png"), scratch.File("in/far.png"));
  ASSERT_EQ(RunLibrary(scratch, {"import", scratch.File("in")}).status, 0);
  auto opened = library::Library::Open(scratch.LibraryFile());
  ASSERT_TRUE(opened.library);
  const auto all = opened.library->All().value;
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].path, scratch.File("in/near.png"));
  EXPECT_EQ(all[0].title, "");
  EXPECT_EQ(all[0].format, "png");
  EXPECT_EQ(all[0].width, 1);
  // width 1 and the byte count come from the picture file itself, since its record is broken.
  EXPECT_EQ(all[0].bytes, static_cast<std::int64_t>(Png("near").size()));
}

// Chinese texts of one and two characters are looked for by a scan, of three by trigrams.
TEST(LibraryCommandTest, FindTakesChineseTextsOfAnyLength) {
  Scratch scratch;
  SavePicture(scratch.File("p/1.png"), "春天的花朵", "http://s/1.html");
  SavePicture(scratch.File("p/2.png"), "夏天的荷叶", "http://s/2.html");
  SavePicture(scratch.File("p/3.png"), "秋天的落叶", "http://s/3.html");
  ASSERT_EQ(RunLibrary(scratch, {"import", scratch.File("p")}).status, 0);
  // Runs find with the given texts and returns the file names from the first tab-separated column
  // of each output line.
  const auto names = [&](const std::vector<std::string>& texts) {
    std::vector<std::string> arguments = {"find"};
    arguments.insert(arguments.end(), texts.begin(), texts.end());
    const Ran run = RunLibrary(scratch, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> found;
    for (const std::string& line : Lines(run.out)) {
      found.push_back(fs::path(line.substr(0, line.find('\t'))).filename());
    }
    return found;
  };
  // One character, "叶", matches both 荷叶 and 落叶.
  EXPECT_THAT(names({"叶"}), UnorderedElementsAre("2.png", "3.png"));
  EXPECT_THAT(names({"天的"}), UnorderedElementsAre("1.png", "2.png", "3.png"));
  EXPECT_THAT(names({"的落叶"}), ElementsAre("3.png"));
  EXPECT_THAT(names({"夏天的荷叶"}), ElementsAre("2.png"));
  // Several texts narrow the result: only 夏天的荷叶 holds all three.
  EXPECT_THAT(names({"天的", "叶", "荷"}), ElementsAre("2.png"));
  // Nothing matches, yet the lambda still expects exit status 0.
  EXPECT_THAT(names({"冬天"}), ElementsAre());
}

TEST(LibraryCommandTest, StatsCountsByCategoryAndKeyword) {
  Scratch scratch;
  SavePicture(scratch.File("p/1.png"), "一", "http://s/1.html");
  SavePicture(scratch.File("p/2.png"), "二", "http://s/2.html");
  ASSERT_EQ(RunLibrary(scratch, {"import", scratch.File("p")}).status, 0);
  // Each row shows the number of pictures and the sum of the two file sizes.
  const std::string bytes = std::to_string(Png("一").size() + Png("二").size());
  const Ran stats = RunLibrary(scratch, {"stats"});
  EXPECT_EQ(stats.status, 0);
  EXPECT_THAT(Lines(stats.out), ElementsAre("pictures\t2\t" + bytes + " bytes", "",
                                            "by category:", "元素\t2\t" + bytes + " bytes", "",
                                            "by keyword:", "花\t2\t" + bytes + " bytes"));
}

// A broken library is moved aside and said on standard error; the command goes on.
TEST(LibraryCommandTest, ABrokenLibraryIsToldAndReplaced) {
  Scratch scratch;
  // 2048 bytes of 'x', which SQLite rejects as not a database.
  WriteFile(scratch.LibraryFile(), std::string(2048, 'x'));
  const Ran run = RunLibrary(scratch, {"stats"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, HasSubstr("was broken (file is not a database); it was moved to " +
                                 scratch.LibraryFile() + ".broken-"));
  // The replacement library made by the first run opens without complaint, so standard error stays
  // empty.
  EXPECT_EQ(RunLibrary(scratch, {"stats"}).err, "");
}

TEST(LibraryCommandTest, MistakesOnTheCommandLineExitTwo) {
  Scratch scratch;
  // Each argument list is a usage mistake. All must exit 2 with the help hint, and none may create
  // a library (checked after the loop).
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"list"},
                                             {"find"},
                                             {"find", "--fix", "x"},
                                             {"verify", "x"},
                                             {"forget"},
                                             {"forget", "--missing", "a"},
                                             {"import"},
                                             {"stats", "--bogus"}}) {
    const Ran run = RunLibrary(scratch, arguments);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_THAT(run.err, HasSubstr("Try 'tuxia-library --help'"));
  }
  EXPECT_FALSE(fs::exists(scratch.LibraryFile()));
  EXPECT_THAT(RunLibrary(scratch, {"--version"}).out, HasSubstr("tuxia-library " TUXIA_VERSION));
  // Forgetting a path that has no record exits 1 rather than 2.
  EXPECT_EQ(RunLibrary(scratch, {"forget", scratch.File("never.png")}).status, 1);
}

}  // namespace
}  // namespace tuxia::get
