// tuxia-get runs that share one library (a real SQLite file under a temporary XDG_DATA_HOME)
// against the demo site behind a recording relay: the records they write, the copies they take
// from it instead of requests, and the runs that go on without it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_site_suite.h"
#include "get_fixture.h"
#include "get_process.h"
#include "library/library.h"
#include "local_servers.h"
#include "site_relay.h"
#include "support/scratch_home.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using library::Record;
using library::State;
using test::Field;
using test::GetRun;
using test::Lines;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "/sucai/1.html" of "http://127.0.0.1:8710/sucai/1.html".
std::string PathOf(const std::string& address) {
  const std::size_t host = address.find("//");
  return address.substr(address.find('/', host == std::string::npos ? 0 : host + 2));
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

void AsNobody() {
  constexpr gid_t kNobody = 65534;
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    _exit(125);
  }
}

class LibraryRunsTest : public test::DemoSiteSuite {
 protected:
  void SetUp() override {
    ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start";
    relay = std::make_unique<test::SiteRelay>(demo->Host());
  }

  [[nodiscard]] std::string Data() const { return dir.File("data"); }
  [[nodiscard]] std::string LibraryFile() const { return Data() + "/tuxia/library.sqlite3"; }
  [[nodiscard]] std::string Out(const std::string& name) const { return dir.File(name); }

  [[nodiscard]] test::GetSetup Setup() const {
    test::GetSetup setup;
    setup.environment = {"XDG_DATA_HOME=" + Data()};
    return setup;
  }

  // tuxia-get with --json into `out` over the first two listing pages of 花, with the shared
  // library.
  [[nodiscard]] std::unique_ptr<test::GetProcess> Start(const std::string& out,
                                                        std::vector<std::string> more = {},
                                                        test::GetSetup setup = {}) {
    std::vector<std::string> arguments = {"--no-config", "--site", relay->Root(), "--json",
                                          "--pages",     "1-2",    "--out",       Out(out)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back("花");
    if (setup.environment.empty()) setup.environment = Setup().environment;
    const std::string folder = dir.File("runs/" + out);
    fs::create_directories(folder);
    return std::make_unique<test::GetProcess>(arguments, folder, setup);
  }
  GetRun Run(const std::string& out, std::vector<std::string> more = {},
             test::GetSetup setup = {}) {
    return Start(out, std::move(more), std::move(setup))->Finish(std::chrono::minutes(5));
  }

  [[nodiscard]] std::vector<Record> Records() const {
    const library::Opened opened = library::Library::Open(LibraryFile());
    EXPECT_TRUE(opened.library) << opened.unavailable;
    if (!opened.library) return {};
    return opened.library->All().value;
  }

  // The requests of the relay for these materials' pages and pictures.
  [[nodiscard]] std::size_t RequestsFor(const std::vector<std::string>& lines) const {
    std::set<std::string> targets;
    for (const std::string& line : lines) {
      targets.insert(PathOf(Field(line, "material")));
      if (!Field(line, "picture").empty()) targets.insert(PathOf(Field(line, "picture")));
    }
    std::size_t count = 0;
    for (const std::string& target : relay->Targets()) count += targets.count(target);
    return count;
  }

  test::ScratchHome home;
  std::unique_ptr<test::SiteRelay> relay;
  test::TempDir dir;
};

// Every picture saved has one record, with what the run knew of it.
TEST_F(LibraryRunsTest, EveryPictureSavedIsRecorded) {
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
  const GetRun run = Run("first");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 40u);
  std::map<std::string, Record> byPath;
  for (Record& record : Records()) byPath[record.path] = std::move(record);
  EXPECT_EQ(byPath.size(), lines.size());
  for (const std::string& line : lines) {
    ASSERT_EQ(Field(line, "outcome"), "saved") << line;
    const std::string path = fs::absolute(Field(line, "file")).lexically_normal().string();
    ASSERT_TRUE(byPath.contains(path)) << line;
    const Record& record = byPath[path];
    EXPECT_EQ(record.md5, Field(line, "md5"));
    EXPECT_EQ(record.md5, library::FileMd5(path));
    EXPECT_EQ(std::to_string(record.bytes), Field(line, "bytes"));
    EXPECT_EQ(record.bytes, static_cast<std::int64_t>(fs::file_size(path)));
    EXPECT_TRUE(record.format == "png" || record.format == "jpg" || record.format == "gif")
        << record.format;
    EXPECT_GT(record.width, 0);
    EXPECT_GT(record.height, 0);
    EXPECT_EQ(record.material, Field(line, "material"));
    EXPECT_EQ(record.title, Field(line, "title"));
    EXPECT_EQ(record.keyword, "花");
    EXPECT_EQ(record.category, "element");
    EXPECT_EQ(record.host, relay->Host());
    EXPECT_EQ(record.picture, Field(line, "picture"));
    EXPECT_GE(record.saved, before);
    EXPECT_LE(record.saved, std::chrono::system_clock::now());
    EXPECT_EQ(record.state, State::kPresent);
  }
  for (const char* trouble : {"could not record", "unavailable", "broken"}) {
    EXPECT_EQ(run.err.find(trouble), std::string::npos) << run.err;
  }
}

// A second run into another folder takes the library's copies as --duplicates says, without a
// request for any material the library holds.
TEST_F(LibraryRunsTest, ASecondRunTakesTheLibrarysCopies) {
  const GetRun first = Run("first");
  ASSERT_EQ(first.status, 0) << first.err;
  std::map<std::string, std::string> firstFiles;  // by material
  for (const std::string& line : Lines(first.out)) {
    firstFiles[Field(line, "material")] = Field(line, "file");
  }
  ASSERT_GE(firstFiles.size(), 40u);
  struct Case {
    const char* duplicates;
    const char* outcome;
  };
  for (const Case c : {Case{"copy", "copied"}, Case{"link", "copied"}, Case{"skip", "in-library"},
                       Case{"download", "saved"}}) {
    SCOPED_TRACE(c.duplicates);
    relay->ClearRequests();
    const std::string out = std::string("second-") + c.duplicates;
    const GetRun second = Run(out, {"--duplicates", c.duplicates, "--write-info"});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::vector<std::string> lines = Lines(second.out);
    ASSERT_EQ(lines.size(), firstFiles.size());
    const bool fetches = std::string(c.duplicates) == "download";
    if (fetches) {
      EXPECT_GE(RequestsFor(lines), lines.size());
    } else {
      EXPECT_EQ(RequestsFor(lines), 0u);
    }
    for (const std::string& line : lines) {
      ASSERT_EQ(Field(line, "outcome"), c.outcome) << line;
      const std::string earlier = firstFiles[Field(line, "material")];
      const std::string file = Field(line, "file");
      if (std::string(c.duplicates) == "skip") continue;
      EXPECT_TRUE(file.starts_with(Out(out) + "/")) << file;
      EXPECT_EQ(Contents(file), Contents(earlier)) << file;
      EXPECT_TRUE(fs::exists(file + ".json")) << file;
      // The link's file is the library's copy, which may be the first run's or a later copy.
      struct stat placed {};
      ASSERT_EQ(stat(file.c_str(), &placed), 0);
      EXPECT_EQ(placed.st_nlink > 1, std::string(c.duplicates) == "link") << file;
    }
    if (std::string(c.duplicates) == "skip") {
      EXPECT_FALSE(fs::exists(Out(out)) && !fs::is_empty(Out(out)));
      EXPECT_NE(second.err.find(", in the library " + std::to_string(lines.size())),
                std::string::npos)
          << second.err;
    }
    if (std::string(c.outcome) == "copied") {
      EXPECT_NE(second.err.find("copied from the library " + std::to_string(lines.size())),
                std::string::npos)
          << second.err;
    }
  }
  // Where the library's copy is the material's own file, it is the picture present.
  relay->ClearRequests();
  const GetRun again = Run("first", {"--duplicates", "skip"});
  ASSERT_EQ(again.status, 0) << again.err;
  for (const std::string& line : Lines(again.out)) {
    EXPECT_EQ(Field(line, "outcome"), "exists") << line;
    EXPECT_EQ(Field(line, "file"), firstFiles[Field(line, "material")]) << line;
  }
  EXPECT_EQ(RequestsFor(Lines(again.out)), 0u);
  // The copies are recorded at their own paths too.
  std::set<std::string> paths;
  for (const Record& record : Records()) paths.insert(record.path);
  for (const char* out : {"second-copy", "second-link", "second-download"}) {
    for (const auto& entry : fs::directory_iterator(Out(out))) {
      if (entry.path().extension() == ".json") continue;
      EXPECT_TRUE(paths.contains(entry.path().string())) << entry.path();
    }
  }
}

// A file of the first run edited and another deleted: their materials are fetched again, the
// library says what became of them, and the others are copied.
TEST_F(LibraryRunsTest, AChangedOrMissingFileIsFetchedAgainAndMarked) {
  const GetRun first = Run("first");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> firstLines = Lines(first.out);
  ASSERT_GE(firstLines.size(), 40u);
  const std::string edited = Field(firstLines[0], "file");
  const std::string deleted = Field(firstLines[1], "file");
  std::ofstream(edited, std::ios::app) << "edited";
  fs::remove(deleted);
  relay->ClearRequests();

  const GetRun second = Run("second");
  ASSERT_EQ(second.status, 0) << second.err;
  std::map<std::string, std::string> outcomes;
  for (const std::string& line : Lines(second.out)) {
    outcomes[Field(line, "material")] = Field(line, "outcome");
  }
  EXPECT_EQ(outcomes[Field(firstLines[0], "material")], "saved");
  EXPECT_EQ(outcomes[Field(firstLines[1], "material")], "saved");
  EXPECT_EQ(RequestsFor({firstLines[0]}), 2u);
  EXPECT_EQ(RequestsFor({firstLines[1]}), 2u);
  EXPECT_EQ(RequestsFor({firstLines.begin() + 2, firstLines.end()}), 0u);
  std::map<std::string, State> states;
  for (const Record& record : Records()) states[record.path] = record.state;
  EXPECT_EQ(states[fs::absolute(edited).string()], State::kChanged);
  EXPECT_EQ(states[fs::absolute(deleted).string()], State::kMissing);
}

// A material whose picture came from the library, copied, linked or left there, goes into the
// archive as one saved does: a later run with that archive skips it without a request.
TEST_F(LibraryRunsTest, MaterialsTakenFromTheLibraryAreArchived) {
  const GetRun first = Run("first");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> firstLines = Lines(first.out);
  ASSERT_GE(firstLines.size(), 40u);
  std::set<std::string> materials;
  for (const std::string& line : firstLines) materials.insert(Field(line, "material"));
  for (const char* duplicates : {"copy", "link", "skip"}) {
    SCOPED_TRACE(duplicates);
    const std::string out = std::string("archived-") + duplicates;
    const std::string archive = dir.File(out + ".txt");
    const std::vector<std::string> arguments = {"--duplicates", duplicates, "--archive", archive};
    const GetRun second = Run(out, arguments);
    ASSERT_EQ(second.status, 0) << second.err;
    for (const std::string& line : Lines(second.out)) {
      EXPECT_NE(Field(line, "outcome"), "saved") << line;
    }
    const std::vector<std::string> archived = Lines(Contents(archive));
    EXPECT_EQ(std::set<std::string>(archived.begin(), archived.end()), materials);
    EXPECT_EQ(archived.size(), materials.size());
    relay->ClearRequests();
    const GetRun third = Run(out, arguments);
    ASSERT_EQ(third.status, 0) << third.err;
    const std::vector<std::string> lines = Lines(third.out);
    EXPECT_EQ(lines.size(), materials.size());
    for (const std::string& line : lines) EXPECT_EQ(Field(line, "outcome"), "archived") << line;
    EXPECT_EQ(RequestsFor(firstLines), 0u);
  }
}

// Two runs at once into different folders with one library: every picture of both recorded, no
// save failed.
TEST_F(LibraryRunsTest, TwoRunsAtOnceRecordEveryPicture) {
  const auto a = Start("a", {"--duplicates", "download", "--jobs", "4"});
  const auto b = Start("b", {"--duplicates", "download", "--jobs", "4"});
  const GetRun first = a->Finish(std::chrono::minutes(5));
  const GetRun second = b->Finish(std::chrono::minutes(5));
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  std::set<std::string> paths;
  for (const Record& record : Records()) paths.insert(record.path);
  std::size_t saved = 0;
  for (const GetRun& run : {first, second}) {
    EXPECT_EQ(run.err.find("could not record"), std::string::npos) << run.err;
    for (const std::string& line : Lines(run.out)) {
      ASSERT_EQ(Field(line, "outcome"), "saved") << line;
      EXPECT_TRUE(paths.contains(fs::absolute(Field(line, "file")).string())) << line;
      ++saved;
    }
  }
  EXPECT_GE(saved, 80u);
  EXPECT_EQ(paths.size(), saved);
}

// A library file that is no database is moved aside, said once, and a new one records every
// picture.
TEST_F(LibraryRunsTest, ABrokenLibraryIsMovedAsideAndToldOnce) {
  fs::create_directories(Data() + "/tuxia");
  std::ofstream(LibraryFile()) << "not a database, and long enough to be read as one...\n";
  const GetRun run = Run("first");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "was broken"), 1u) << run.err;
  std::size_t aside = 0;
  for (const auto& entry : fs::directory_iterator(Data() + "/tuxia")) {
    aside += entry.path().filename().string().starts_with("library.sqlite3.broken-");
  }
  EXPECT_EQ(aside, 1u);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 40u);
  for (const std::string& line : lines) EXPECT_EQ(Field(line, "outcome"), "saved") << line;
  EXPECT_EQ(Records().size(), lines.size());
}

// A data folder the run may not write: every picture saved, the library's absence said once.
TEST_F(LibraryRunsTest, AReadOnlyDataFolderSavesEveryPicture) {
  fs::create_directories(Data());
  fs::permissions(Data(), fs::perms(0555));
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directories(Out("first"));
  fs::permissions(Out("first"), fs::perms(0777));
  fs::create_directories(dir.File("runs/first"));
  fs::permissions(dir.File("runs/first"), fs::perms(0777));
  const fs::path program = dir.File("tuxia-get");
  fs::copy_file(TUXIA_GET, program);
  fs::permissions(program, fs::perms(0755));
  test::GetSetup setup = Setup();
  setup.inChild = AsNobody;
  setup.program = program.string();
  const GetRun run = Run("first", {}, setup);
  if (run.status == 127) GTEST_SKIP() << "nobody cannot run a program in " << dir.path();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "the library is unavailable"), 1u) << run.err;
  EXPECT_EQ(run.err.find("could not record"), std::string::npos) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 40u);
  for (const std::string& line : lines) EXPECT_EQ(Field(line, "outcome"), "saved") << line;
  EXPECT_FALSE(fs::exists(LibraryFile()));
}

// A record that waits for another writer past the busy timeout is dropped, the picture still
// saved, and the run says once that the library could not record it.
TEST_F(LibraryRunsTest, ARecordThatCannotBeWrittenIsToldOnceAndTheSaveStands) {
  ASSERT_TRUE(library::Library::Open(LibraryFile()).library);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Another process holds the write lock a little longer than a writer waits for it.
  const pid_t holder = fork();
  if (holder == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(LibraryFile().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(1);
    }
    if (write(ready[1], "x", 1) != 1) _exit(1);
    sleep(library::kBusyTimeout.count() / 1000 + 3);
    _exit(0);
  }
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  const GetRun run = Run("first", {"--pages", "1", "--jobs", "2"});
  int status = 0;
  waitpid(holder, &status, 0);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "the library could not record "), 1u) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 20u);
  for (const std::string& line : lines) {
    EXPECT_EQ(Field(line, "outcome"), "saved") << line;
    EXPECT_EQ(library::FileMd5(Field(line, "file")), Field(line, "md5")) << line;
  }
  EXPECT_LT(Records().size(), lines.size());
}

// --no-library, and library = false in the configuration file: no library is made, nothing is
// taken from one.
TEST_F(LibraryRunsTest, NoLibraryLeavesItAlone) {
  const GetRun first = Run("first", {"--no-library"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_FALSE(fs::exists(LibraryFile()));
  ASSERT_EQ(Run("second").status, 0);
  const std::string config = dir.File("tuxia-get.conf");
  std::ofstream(config) << "library = false\n";
  relay->ClearRequests();
  std::vector<std::string> arguments = {"--config", config, "--site", relay->Root(), "--json",
                                        "--pages",  "1-2",  "--out",  Out("third"),  "花"};
  fs::create_directories(dir.File("runs/third"));
  const GetRun third = test::RunGet(arguments, dir.File("runs/third"), Setup());
  ASSERT_EQ(third.status, 0) << third.err;
  const std::vector<std::string> lines = Lines(third.out);
  for (const std::string& line : lines) EXPECT_EQ(Field(line, "outcome"), "saved") << line;
  EXPECT_GE(RequestsFor(lines), lines.size());
}

}  // namespace
}  // namespace tuxia
