// The library on real SQLite files in temporary folders.
#include "library/library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "library/schema.h"

namespace tuxia::library {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

// A fresh directory made by mkdtemp under /tmp, removed with everything in it when the object
// goes.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/tuxia-library-test-XXXXXX";
    // mkdtemp replaces the X's in place, so name must be a writable array rather than a string
    // literal.
    path_ = mkdtemp(name);
  }
  ~Folder() {
    std::error_code ignored;
    // Owner permissions are added back first because tests lower folder modes, and remove_all
    // needs write and search rights to delete entries. Errors go to ignored, so the destructor
    // never throws.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  // Creates the parent folders first, so a path like "p/12.png" or "old/flower.jpg" can be
  // written. The stream is a temporary that is closed at the end of the statement, so the file is
  // complete before the caller goes on.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Record RecordOf(const std::string& path, const std::string& md5, const std::string& material,
                const std::string& title = "标题") {
  Record record;
  record.md5 = md5;
  // Reads the size from the disk, so the file must exist; this overload of file_size throws
  // otherwise.
  record.bytes = static_cast<std::int64_t>(fs::file_size(path));
  record.format = "png";
  record.width = 640;
  record.height = 480;
  record.path = path;
  record.material = material;
  record.title = title;
  record.keyword = "花";
  record.category = "元素";
  record.host = "www.example.com";
  record.picture = material + ".png";
  // A fixed saved time, given in seconds since the epoch, so that records built twice compare
  // equal.
  record.saved = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  return record;
}

std::unique_ptr<Library> OpenOrFail(const std::string& file) {
  Opened opened = Library::Open(file);
  // Both checks are non-fatal, so callers still assert the pointer before using it. An empty
  // notice means Open reported nothing about the file.
  EXPECT_TRUE(opened.library) << opened.unavailable;
  EXPECT_EQ(opened.notice, "");
  return std::move(opened.library);
}

std::vector<std::string> PathsOf(const std::vector<Record>& records) {
  std::vector<std::string> paths;
  for (const Record& record : records) paths.push_back(record.path);
  return paths;
}

// A query's one number on a connection of the test's own.
std::string Pragma(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  std::string value = "(failed)";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

int Mode(const std::string& path) {
  struct stat status {};
  // Masking with 07777 keeps the permission and special bits and drops the file type, so a 0700
  // folder compares as 0700; -1 when stat fails.
  return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// The modification time in nanoseconds.
std::int64_t Mtime(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  // The tests expect a record's modified value to equal this number exactly.
  return status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
}

TEST(LibraryTest, ANewLibraryIsPrivateInWalModeAtTheCurrentVersion) {
  Folder folder;
  const std::string file = folder.File("data/tuxia/library.sqlite3");
  // The file is asked for inside folders that do not exist yet. The test expects data/tuxia to be
  // made with mode 0700 and the file with 0600, in WAL mode and at SchemaVersion().
  ASSERT_TRUE(OpenOrFail(file));
  EXPECT_EQ(Mode(folder.File("data/tuxia")), 0700);
  EXPECT_EQ(Mode(file), 0600);
  EXPECT_EQ(Pragma(file, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Pragma(file, "PRAGMA user_version"), std::to_string(SchemaVersion()));
}

TEST(LibraryTest, TheFileIsUnderXdgDataHomeOrTheHomesShareFolder) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const std::string dataBefore = data ? data : "";
  const std::string homeBefore = home ? home : "";
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(DefaultLibraryFile(), "/x/data/tuxia/library.sqlite3");
  // With XDG_DATA_HOME set but empty, the file is expected under HOME/.local/share instead.
  setenv("XDG_DATA_HOME", "", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultLibraryFile(), "/home/u/.local/share/tuxia/library.sqlite3");
  // Puts back the values read at the start, because setenv changes the whole process's
  // environment.
  setenv("XDG_DATA_HOME", dataBefore.c_str(), 1);
  setenv("HOME", homeBefore.c_str(), 1);
}

// The marks of a page: the records of its materials, one path a record, a picture at two paths
// two records of one MD5; a save to a recorded path replaces that record.
TEST(LibraryTest, TheRecordsOfMaterialsAreThoseOfTheirPresentFiles) {
  Folder folder;
  auto library = OpenOrFail(folder.File("library.sqlite3"));
  ASSERT_TRUE(library);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) WriteFile(folder.File(name), name);
  ASSERT_TRUE(library->Add(RecordOf(folder.File("a.png"), "m1", "http://s/1.html")).ok());
  ASSERT_TRUE(library->Add(RecordOf(folder.File("b.png"), "m1", "http://s/1.html")).ok());
  ASSERT_TRUE(library->Add(RecordOf(folder.File("c.png"), "m2", "http://s/2.html")).ok());
  ASSERT_TRUE(library->Add(RecordOf(folder.File("d.png"), "m3", "http://s/3.html")).ok());
  // c.png was added for material 2 and is now replaced by material 4 under a new title. So 2.html
  // finds nothing, 4.html finds c.png, and d.png, marked missing, hides 3.html. 1.html finds both
  // a.png and b.png, and 5.html was never added.
  Record replaced = RecordOf(folder.File("c.png"), "m4", "http://s/4.html", "新的");
  ASSERT_TRUE(library->Add(replaced).ok());
  ASSERT_TRUE(library->Mark(folder.File("d.png"), State::kMissing).ok());

  const std::vector<std::string> page = {"http://s/1.html", "http://s/2.html", "http://s/3.html",
                                         "http://s/4.html", "http://s/5.html"};
  const auto found = library->OfMaterials(page);
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_THAT(PathsOf(found.value),
              ElementsAre(folder.File("a.png"), folder.File("b.png"), folder.File("c.png")));
  // Set here because the library takes modified from the file; otherwise the found record must
  // equal the one that was added.
  replaced.modified = Mtime(folder.File("c.png"));
  EXPECT_EQ(found.value.back(), replaced);
  // All still lists four records, the missing one included.
  EXPECT_EQ(library->All().value.size(), 4U);
}

// One path, one record, whichever save comes: a file written replaces its record; a file found
// there keeps the material of the present record of its bytes, and takes the file's time again.
TEST(LibraryTest, OnePathHasOneRecordOfTheSaveThatWroteItsFile) {
  Folder folder;
  const std::string file = folder.File("library.sqlite3");
  auto library = OpenOrFail(file);
  ASSERT_TRUE(library);
  const std::string path = folder.File("p.png");
  struct Step {
    const char* material;
    Placing placing;
    const char* bytes;  // the file's, written before the step
    State before;       // the record's state, marked before the step
    const char* kept;   // the material of the record after the step
  };
  // Each step writes bytes and marks the present record before it adds. B finds bytes "a" already
  // recorded present for A, so A stays. C is written, so it replaces A. D's predecessor was marked
  // missing, so D takes the path. E brings other bytes than the recorded "a", so E takes it. F's
  // predecessor was marked changed, so F takes it.
  const Step steps[] = {
      {"A", Placing::kWritten, "a", State::kPresent, "A"},
      {"B", Placing::kFoundThere, "a", State::kPresent, "A"},
      {"C", Placing::kWritten, "a", State::kPresent, "C"},
      {"D", Placing::kFoundThere, "a", State::kMissing, "D"},
      {"E", Placing::kFoundThere, "e", State::kPresent, "E"},
      {"F", Placing::kFoundThere, "e", State::kChanged, "F"},
  };
  // Raised on every step, so saved differs from step to step and the check on saved can tell whose
  // time was kept.
  std::int64_t second = 1'800'000'000;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.material);
    WriteFile(path, step.bytes);
    ASSERT_TRUE(library->Mark(path, step.before).ok());
    Record record = RecordOf(path, step.bytes, step.material, step.material);
    record.saved = std::chrono::system_clock::time_point(std::chrono::seconds(++second));
    ASSERT_TRUE(library->Add(record, step.placing).ok());
    const auto all = library->All();
    ASSERT_TRUE(all.ok()) << all.error;
    ASSERT_EQ(all.value.size(), 1u);
    const Record& kept = all.value[0];
    EXPECT_EQ(kept.material, step.kept);
    EXPECT_EQ(kept.title, step.kept);
    EXPECT_EQ(kept.picture, std::string(step.kept) + ".png");
    EXPECT_EQ(kept.saved == record.saved, kept.material == step.material);
    EXPECT_EQ(kept.md5, step.bytes);
    EXPECT_EQ(kept.modified, Mtime(path));
    EXPECT_EQ(kept.state, State::kPresent);
    // Find reaches the record through its title, which RecordOf set to the step's material letter.
    // The letter of a material that was not kept must find nothing.
    EXPECT_EQ(PathsOf(library->Find(std::vector<std::string>{step.kept}).value),
              std::vector<std::string>{path});
    if (kept.material != step.material) {
      EXPECT_TRUE(library->Find(std::vector<std::string>{step.material}).value.empty());
    }
  }
  // One row in each table after six saves to one path, so replaced records leave no rows behind in
  // pictures or search.
  EXPECT_EQ(Pragma(file, "SELECT count(*) FROM pictures"), "1");
  EXPECT_EQ(Pragma(file, "SELECT count(*) FROM search"), "1");
}

TEST(LibraryTest, ARecordNeedsItsFileOnDisk) {
  Folder folder;
  auto library = OpenOrFail(folder.File("library.sqlite3"));
  ASSERT_TRUE(library);
  WriteFile(folder.File("a.png"), "a");
  Record record = RecordOf(folder.File("a.png"), "m1", "http://s/1.html");
  // Removed after RecordOf has read its size, so Add gets a record whose path no longer exists.
  fs::remove(record.path);
  const auto added = library->Add(record);
  EXPECT_FALSE(added.ok());
  EXPECT_THAT(added.error, HasSubstr("No such file"));
  EXPECT_TRUE(library->All().value.empty());
}

// Version 1 as the first release wrote it, with a record in it.
void MakeVersionOne(const std::string& file, const std::string& path) {
  sqlite3* db = nullptr;
  // An ASSERT in a void helper only returns from the helper, and the calling test goes on. The
  // row's width 10, modified 5, title and category are checked after the upgrade.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string sql =
      "CREATE TABLE pictures(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, md5 TEXT NOT "
      "NULL, bytes INTEGER NOT NULL, format TEXT NOT NULL, width INTEGER NOT NULL, height "
      "INTEGER NOT NULL, material TEXT NOT NULL, title TEXT NOT NULL, keyword TEXT NOT NULL, "
      "category TEXT NOT NULL, host TEXT NOT NULL, picture TEXT NOT NULL, saved INTEGER NOT "
      "NULL, modified INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0);"
      "CREATE INDEX pictures_md5 ON pictures(md5);"
      "CREATE INDEX pictures_material ON pictures(material);"
      "INSERT INTO pictures VALUES(1, '" +
      path +
      "', 'aa', 3, 'jpg', 10, 20, 'http://s/9.html', '春天的花朵', '花', '背景', 's', "
      "'http://s/9.jpg', 1800000000, 5, 0);"
      "PRAGMA user_version = 1;";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(LibraryTest, AVersionOneLibraryIsBroughtUpWithItsRecordsFoundBySearch) {
  Folder folder;
  const std::string file = folder.File("library.sqlite3");
  const std::string path = folder.File("old/flower.jpg");
  MakeVersionOne(file, path);
  auto library = OpenOrFail(file);
  ASSERT_TRUE(library);
  // The upgrade must lead to search: the old record is found by part of its title, by a word of
  // its file name and by its keyword.
  EXPECT_EQ(Pragma(file, "PRAGMA user_version"), std::to_string(SchemaVersion()));
  for (const std::string text : {"春天的", "flower", "花"}) {
    const auto found = library->Find(std::vector<std::string>{text});
    ASSERT_TRUE(found.ok()) << found.error;
    EXPECT_THAT(PathsOf(found.value), ElementsAre(path)) << text;
  }
  const Record record = library->All().value.at(0);
  EXPECT_EQ(record.title, "春天的花朵");
  EXPECT_EQ(record.category, "背景");
  EXPECT_EQ(record.modified, 5);
  EXPECT_EQ(record.width, 10);
}

void MakeNewerSchema(const std::string& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // A user_version of 99 stands above the current schema version.
  sqlite3_exec(db, "CREATE TABLE future(x); PRAGMA user_version = 99;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void Stranger(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  // Opens with creation allowed and ignores every result, so the file gets whatever the given
  // statements make.
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Every byte of the file, so the file moved aside can be compared with the one that was made.
  return {std::istreambuf_iterator<char>(in), {}};
}

// Never deleted: moved aside under the time, said once, and a new library in its place.
TEST(LibraryTest, ABrokenLibraryIsMovedAsideAndANewOneStarted) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  // Each case makes a file Open cannot use. The test expects the file to be moved aside unchanged,
  // to a name of "library.sqlite3.broken-", then "20" and six digits, "T", six digits and "Z",
  // with a new library in its place.
  const std::vector<Case> cases = {
      {"not a database", [](const std::string& f) { WriteFile(f, std::string(4096, 'x')); },
       "file is not a database"},
      {"newer schema", MakeNewerSchema, "schema version 99 is newer"},
      {"a stranger's tables at our version",
       [](const std::string& f) {
         Stranger(f, ("CREATE TABLE pictures(x); PRAGMA user_version = " +
                      std::to_string(SchemaVersion()) + ";")
                         .c_str());
       },
       "no such column"},
      {"a stranger's tables without a version",
       [](const std::string& f) { Stranger(f, "CREATE TABLE pictures(x);"); },
       "the tables of something else"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so exactly one aside file can be found.
    Folder folder;
    const std::string file = folder.File("library.sqlite3");
    c.make(file);
    const std::string before = Contents(file);
    Opened opened = Library::Open(file);
    ASSERT_TRUE(opened.library) << c.what << ": " << opened.unavailable;
    EXPECT_THAT(opened.notice, HasSubstr(c.reason)) << c.what;
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename();
      if (name.find(".broken-") != std::string::npos) aside.push_back(name);
    }
    ASSERT_THAT(aside, ElementsAre(MatchesRegex("library\\.sqlite3\\.broken-20[0-9]{6}T[0-9]{6}Z")))
        << c.what;
    EXPECT_TRUE(Contents(folder.File(aside[0])) == before) << c.what;
    EXPECT_THAT(opened.notice, HasSubstr(folder.File(aside[0])));
    EXPECT_EQ(Pragma(file, "PRAGMA user_version"), std::to_string(SchemaVersion())) << c.what;
    WriteFile(folder.File("a.png"), "a");
    EXPECT_TRUE(opened.library->Add(RecordOf(folder.File("a.png"), "m", "u")).ok()) << c.what;
    opened.library.reset();
    // Opening again after the reset gives no notice, so the library made in place of the broken
    // one is usable.
    EXPECT_EQ(Library::Open(file).notice, "") << c.what;
  }
}

// Runs `body` as the user nobody when the test runs as root (who may write anywhere), in a
// child; its exit status.
int AsNobody(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // The group is set before the user because setgid is no longer allowed once root has given up
    // its user id. When the test does not run as root, body runs as the current user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 0 means body returned 0, 90 means switching user failed, and a signal becomes 100 plus its
  // number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A library that cannot be written is unavailable, with the reason, and never a crash.
TEST(LibraryTest, ALibraryThatCannotBeWrittenIsUnavailableWithTheReason) {
  Folder folder;
  // Others get read and search rights on the test folder so the other user can reach the folders
  // inside it.
  fs::permissions(folder.path(), fs::perms::others_exec | fs::perms::others_read,
                  fs::perm_options::add);
  // A folder nobody may write, without a library and with one nobody may only read.
  const std::string unwritable = folder.File("ro");
  fs::create_directory(unwritable);
  // 0755 lets others enter "ro" but not create anything there, so "ro/tuxia" cannot be made.
  fs::permissions(unwritable, fs::perms(0755));
  fs::create_directory(folder.File("ro-file"));
  const std::string readOnly = folder.File("ro-file/library.sqlite3");
  ASSERT_TRUE(OpenOrFail(readOnly));
  // The file is 0644 inside a 0777 folder: the other user can create files beside it but cannot
  // write the database, which is expected to give "read-only".
  fs::permissions(readOnly, fs::perms(0644));
  fs::permissions(folder.File("ro-file"), fs::perms(0777));
  const auto unavailable = [](const std::string& file, const char* reason) {
    return [file, reason] {
      const Opened opened = Library::Open(file);
      if (opened.library) return 1;
      // 1 means it opened and 2 means another reason; only 0 passes.
      return opened.unavailable.find(reason) == std::string::npos ? 2 : 0;
    };
  };
  EXPECT_EQ(AsNobody(unavailable(unwritable + "/tuxia/library.sqlite3", "Permission denied")), 0);
  EXPECT_EQ(AsNobody(unavailable(readOnly, "read-only")), 0);
  // Its own library in a folder it may not write: no room for the write-ahead log, and the
  // file is left where it is, not taken for broken.
  const std::string owned = unwritable + "/library.sqlite3";
  ASSERT_TRUE(OpenOrFail(owned));
  // The file is handed to the id AsNobody switches to, so the other user owns it but cannot create
  // the write-ahead log in the 0755 folder.
  ASSERT_EQ(chown(owned.c_str(), 65534, 65534), 0);
  EXPECT_EQ(AsNobody(unavailable(owned, "cannot be used")), 0);
  // The version read back shows the file was kept, not replaced by a new library.
  EXPECT_EQ(Pragma(owned, "PRAGMA user_version"), std::to_string(SchemaVersion()));
}

// Writers in several processes at once, one of them holding the write lock a while: every
// record is written, none fails.
TEST(LibraryTest, WritersInSeveralProcessesLoseNoRecord) {
  Folder folder;
  const std::string file = folder.File("library.sqlite3");
  ASSERT_TRUE(OpenOrFail(file));
  // 3 writers of 200 records each give 600 files, each with its own content and its own md5 "m"
  // plus its number.
  constexpr int kWriters = 3;
  constexpr int kEach = 200;
  for (int i = 0; i < kWriters * kEach; ++i) {
    WriteFile(folder.File("p/" + std::to_string(i) + ".png"), std::to_string(i));
  }
  // The writers start once the lock is held; no connection crosses the fork.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    if (child == 0) {
      char byte = 0;
      // Each child blocks here until the parent writes one byte for it, which it does only after
      // taking the write lock, so all three writers start against a held lock.
      if (read(go[0], &byte, 1) != 1) _exit(3);
      Opened opened = Library::Open(file);
      if (!opened.library) _exit(1);
      for (int i = w * kEach; i < (w + 1) * kEach; ++i) {
        const std::string path = folder.File("p/" + std::to_string(i) + ".png");
        const auto added = opened.library->Add(RecordOf(path, "m" + std::to_string(i), "u"));
        if (!added.ok()) {
          std::fprintf(stderr, "%s\n", added.error.c_str());
          _exit(2);
        }
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Three bytes, one for each waiting child.
  ASSERT_EQ(write(go[1], "www", kWriters), kWriters);
  // The lock is held about one second while the writers wait on it.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);
  for (const pid_t child : writers) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto library = OpenOrFail(file);
  ASSERT_TRUE(library);
  const auto all = library->All();
  ASSERT_TRUE(all.ok()) << all.error;
  std::set<std::string> md5s;
  for (const Record& record : all.value) md5s.insert(record.md5);
  // 600 distinct md5 values mean no Add was lost. Find for RecordOf's default title must also
  // return all 600.
  EXPECT_EQ(md5s.size(), static_cast<std::size_t>(kWriters * kEach));
  const auto found = library->Find(std::vector<std::string>{"标题"});
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_EQ(found.value.size(), static_cast<std::size_t>(kWriters * kEach));
}

// Records go into the search in groups, yet a search sees every record written before it: its
// own connection's, another's still open, and those of a process that ended without closing.
TEST(LibraryTest, ASearchFindsEveryRecordWrittenBeforeIt) {
  Folder folder;
  const std::string file = folder.File("library.sqlite3");
  constexpr int kLeft = 70;
  for (int i = 0; i < kLeft; ++i) {
    WriteFile(folder.File("left/" + std::to_string(i) + ".png"), std::to_string(i));
  }
  const pid_t child = fork();
  if (child == 0) {
    Opened opened = Library::Open(file);
    if (!opened.library) _exit(1);
    for (int i = 0; i < kLeft; ++i) {
      const std::string path = folder.File("left/" + std::to_string(i) + ".png");
      if (!opened.library->Add(RecordOf(path, "m", "u", "遗留的画")).ok()) _exit(2);
    }
    // _exit runs no destructors, so the 70 records stay as an unclosed connection left them.
    _exit(0);  // as a killed process does: the library is never closed
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  auto searcher = OpenOrFail(file);
  auto writer = OpenOrFail(file);
  ASSERT_TRUE(searcher && writer);
  const auto found = [&](const std::string& text) {
    const auto answer = searcher->Find(std::vector<std::string>{text});
    EXPECT_TRUE(answer.ok()) << answer.error;
    std::vector<std::string> names;
    // stem drops the folder and ".png", so a.png gives "a".
    for (const Record& record : answer.value) names.push_back(fs::path(record.path).stem());
    return names;
  };
  // The 70 records written by a process that never closed are found.
  EXPECT_EQ(found("遗留的").size(), static_cast<std::size_t>(kLeft));

  for (const char* name : {"a", "b", "c"}) WriteFile(folder.File(std::string(name) + ".png"), name);
  ASSERT_TRUE(writer->Add(RecordOf(folder.File("a.png"), "m", "u", "第一张")).ok());
  EXPECT_THAT(found("第一张"), ElementsAre("a"));
  ASSERT_TRUE(writer->Add(RecordOf(folder.File("b.png"), "m", "u", "旧的名字")).ok());
  ASSERT_TRUE(writer->Add(RecordOf(folder.File("b.png"), "m", "u", "新的名字")).ok());
  ASSERT_TRUE(writer->Add(RecordOf(folder.File("c.png"), "m", "u", "忘掉的")).ok());
  // Forget returns how many records it removed: one here.
  ASSERT_EQ(writer->Forget(folder.File("c.png")).value, 1);
  EXPECT_THAT(found("新的名字"), ElementsAre("b"));
  EXPECT_THAT(found("旧的名字"), ElementsAre());
  EXPECT_THAT(found("忘掉的"), ElementsAre());
  // "的" is in the 70 left-behind titles and in b's new title. Every other title that contains it
  // was replaced or forgotten, which gives 71.
  EXPECT_THAT(found("的"), SizeIs(kLeft + 1));
}

// A writer that holds the lock past the busy timeout: the write is dropped and said to be, once
// per process for whoever tells the user.
TEST(LibraryTest, AWriteLockedPastTheTimeoutIsDroppedAsAValue) {
  Folder folder;
  const std::string file = folder.File("library.sqlite3");
  auto library = OpenOrFail(file);
  ASSERT_TRUE(library);
  WriteFile(folder.File("a.png"), "a");
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock and keeps it for the whole Add, which waits out its busy
  // timeout and returns an error value.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto added = library->Add(RecordOf(folder.File("a.png"), "m", "u"));
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_FALSE(added.ok());
  EXPECT_THAT(added.error, HasSubstr("busy longer than 5 s"));
  // True only for the first dropped write in the process; the second call gives false.
  EXPECT_TRUE(FirstMissingRecord());
  EXPECT_FALSE(FirstMissingRecord());
  // Once the holder has committed and closed, the same Add succeeds.
  EXPECT_TRUE(library->Add(RecordOf(folder.File("a.png"), "m", "u")).ok());
}

// An intact copy: same size and time as recorded, else the same bytes hashed again; the others
// are marked missing or changed on the way.
TEST(LibraryTest, AnIntactCopyIsOneWhoseFileStillHoldsItsBytes) {
  Folder folder;
  auto library = OpenOrFail(folder.File("library.sqlite3"));
  ASSERT_TRUE(library);
  const std::string a = folder.File("a.png");
  const std::string b = folder.File("b.png");
  const std::string md5 = "5d41402abc4b2a76b9719d911017c592";  // of "hello"
  WriteFile(a, "hello");
  WriteFile(b, "hello");
  ASSERT_EQ(FileMd5(a), md5);
  ASSERT_TRUE(library->Add(RecordOf(a, md5, "u")).ok());
  ASSERT_TRUE(library->Add(RecordOf(b, md5, "u")).ok());
  const auto copy = [&] { return library->IntactCopy(md5); };
  ASSERT_EQ(copy().value.value().path, a);

  // Touched but the same bytes: still intact, and its new time recorded.
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(10));
  ASSERT_EQ(copy().value.value().path, a);
  // The time no longer matches the record, so the bytes are hashed again. They still match, and
  // the record takes the file's new time.
  EXPECT_EQ(library->All().value.at(0).modified, Mtime(a));

  WriteFile(a, "jello");  // the same size, other bytes
  // "jello" has the size of "hello" but a new time, so it is hashed again and its md5 no longer
  // matches. a is marked changed, and b, still intact, is returned.
  ASSERT_EQ(copy().value.value().path, b);
  fs::remove(b);
  // With b removed it is marked missing, and no intact copy is left.
  EXPECT_FALSE(copy().value.has_value());
  const auto all = library->All().value;
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0].state, State::kChanged);
  EXPECT_EQ(all[1].state, State::kMissing);
  // OfMaterials leaves out changed and missing records, so material "u" gives nothing.
  EXPECT_TRUE(library->OfMaterials(std::vector<std::string>{"u"}).value.empty());
}

// Every text in title, keyword or file name; trigrams from three characters, a scan below.
TEST(LibraryTest, FindWantsEveryTextInTitleKeywordOrFileName) {
  Folder folder;
  auto library = OpenOrFail(folder.File("library.sqlite3"));
  ASSERT_TRUE(library);
  struct Picture {
    const char* name;
    const char* title;
    const char* keyword;
  };
  for (const Picture& p : std::vector<Picture>{{"one.png", "春天的花朵", "花"},
                                               {"two.png", "夏天的荷花", "荷"},
                                               {"秋叶_100%.jpg", "落叶", "秋天"},
                                               {"Rose.png", "red rose", "flower"}}) {
    WriteFile(folder.File(p.name), p.name);
    Record record = RecordOf(folder.File(p.name), "m", "u", p.title);
    record.keyword = p.keyword;
    ASSERT_TRUE(library->Add(record).ok());
  }
  WriteFile(folder.File("gone.png"), "gone");
  Record gone = RecordOf(folder.File("gone.png"), "m", "u", "落叶");
  gone.keyword = "秋天";
  ASSERT_TRUE(library->Add(gone).ok());
  // Marked missing, so its title and keyword must never find it: "落叶" with "秋天" below finds only
  // the present file.
  ASSERT_TRUE(library->Mark(gone.path, State::kMissing).ok());
  struct Query {
    std::vector<std::string> texts;
    std::vector<std::string> names;
  };
  // Texts of one or two characters, like "花" and "天的", take the scan. "%" and "_" must match only
  // the file whose name holds them, not work as wildcards. "ROSE" finds "Rose.png" whatever its
  // case. A text with a quote finds nothing without an error, and every text of a query must
  // match.
  const std::vector<Query> queries = {
      {{"花"}, {"one.png", "two.png"}},
      {{"天的"}, {"one.png", "two.png"}},
      {{"春天的"}, {"one.png"}},
      {{"天的荷花"}, {"two.png"}},
      {{"秋叶"}, {"秋叶_100%.jpg"}},
      {{"秋天"}, {"秋叶_100%.jpg"}},
      {{"100%"}, {"秋叶_100%.jpg"}},
      {{"%"}, {"秋叶_100%.jpg"}},
      {{"_"}, {"秋叶_100%.jpg"}},
      {{"花", "夏天"}, {"two.png"}},
      {{"天的", "春天的花"}, {"one.png"}},
      {{"ROSE"}, {"Rose.png"}},
      {{"flow", "red"}, {"Rose.png"}},
      {{"花", "秋天"}, {}},
      {{"\"rose"}, {}},
      {{"落叶", "秋天"}, {"秋叶_100%.jpg"}},
  };
  for (const Query& query : queries) {
    const auto found = library->Find(query.texts);
    ASSERT_TRUE(found.ok()) << found.error;
    std::vector<std::string> names;
    for (const Record& record : found.value) names.push_back(fs::path(record.path).filename());
    EXPECT_EQ(names, query.names) << ::testing::PrintToString(query.texts);
  }
}

}  // namespace
}  // namespace tuxia::library
