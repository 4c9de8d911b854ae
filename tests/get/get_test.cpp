// tuxia-get as a user runs it, against the demo site behind a relay that records every request
// and can break chosen answers; the window's handlers run in this process for comparison.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/picture_info.h"
#include "browse/search.h"
#include "demo_site_suite.h"
#include "get_fixture.h"
#include "get_process.h"
#include "local_servers.h"
#include "net/site.h"
#include "platform/shell/image_check.h"
#include "preview/download.h"
#include "preview/preview.h"
#include "preview/save.h"
#include "site_relay.h"
#include "support/memory_controls.h"
#include "support/scratch_home.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using test::Field;
using test::GetRun;
using test::Lines;
using test::SiteRelay;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every entry of the folder is a picture named by the MD5 of its bytes; their names.
std::set<std::string> CheckedPictures(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const Bytes bytes = BytesOf(FileText(entry.path()));
    EXPECT_EQ(name, Md5Hex(bytes) + ".png") << "a file that is no finished picture: " << name;
    EXPECT_TRUE(platform::DecodesAsImage(bytes)) << name;
    names.insert(name);
  }
  return names;
}

// A member of an info record, one a line ("  \"key\": value,"): a string with its escapes undone,
// or a number.
std::string Member(const std::string& record, const std::string& key) {
  const std::string start = "  \"" + key + "\": ";
  for (const std::string& line : Lines(record)) {
    if (line.rfind(start, 0) != 0) continue;
    std::string value = line.substr(start.size());
    if (value.ends_with(",")) value.pop_back();
    return Field("{\"" + key + "\":" + value + "}", key);
  }
  return {};
}

// The digits of the last part of a material's address.
std::string NumberOf(const std::string& address) {
  std::smatch match;
  std::regex_search(address, match, std::regex("/([0-9]+)\\.html$"));
  return match[1];
}

// Whether a thread of process `pid` waits in a write to its descriptor `fd`.
bool WaitsWritingTo(pid_t pid, int fd) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    long call = -1;
    unsigned long first = 0;
    std::ifstream(task.path() / "syscall") >> call >> std::hex >> first;
    if (call == SYS_write && first == static_cast<unsigned long>(fd)) return true;
  }
  return false;
}

// Gives up root in a child, so that file permissions hold for it as for anyone.
void AsNobody() {
  constexpr gid_t kNobody = 65534;
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    _exit(125);
  }
}

// tuxia-get copied into `folder` for a run as nobody, who may not reach the build's own (a
// checkout under /root, which only root enters); empty when nobody cannot run the copy either.
std::string CopyForNobody(const fs::path& folder) {
  const fs::path copy = folder / "tuxia-get";
  fs::copy_file(TUXIA_GET, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const pid_t pid = fork();
  if (pid == 0) {
    AsNobody();
    _exit(access(copy.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int wait = 0;
  const bool runs = waitpid(pid, &wait, 0) == pid && WIFEXITED(wait) && WEXITSTATUS(wait) == 0;
  return runs ? copy.string() : std::string();
}

std::string PathOf(const std::string& address) {
  const std::size_t slash = address.find('/', address.find("//") + 2);
  return slash == std::string::npos ? "/" : address.substr(slash);
}

// The page that an element listing's page jump asks for; empty for any other target.
std::optional<int> JumpedPage(const std::string& target) {
  static const std::regex jump("/sucai/0-default-0-0-[^/]*-0-([0-9]+)");
  std::smatch match;
  if (!std::regex_match(target, match, jump)) return {};
  return std::stoi(match[1]);
}

std::vector<int> JumpedPages(const std::vector<std::string>& targets) {
  std::vector<int> pages;
  for (const std::string& target : targets) {
    if (const auto page = JumpedPage(target)) pages.push_back(*page);
  }
  return pages;
}

std::vector<int> Span(int first, int last) {
  std::vector<int> pages;
  for (int page = first; page <= last; ++page) pages.push_back(page);
  return pages;
}

class GetTest : public test::DemoSiteSuite {
 protected:
  void SetUp() override {
    ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start";
    relay = std::make_unique<SiteRelay>(demo->Host(), delay);
    SetSiteHost(relay->Host());
    SearchToken().clear();
  }

  // tuxia-get against the relay, run in the test's folder.
  GetRun Get(std::vector<std::string> arguments, const test::GetSetup& setup = {}) {
    arguments.insert(arguments.begin(), {"--site", relay->Root()});
    return test::RunGet(arguments, dir.path(), setup);
  }

  // The JSON lines of a download run, by material address.
  static std::map<std::string, std::string> ByMaterial(const GetRun& run) {
    std::map<std::string, std::string> lines;
    for (const std::string& line : Lines(run.out)) lines[Field(line, "material")] = line;
    return lines;
  }

  [[nodiscard]] fs::path Folder(const std::string& name) const { return dir.File(name); }

  // The program finds no configuration file of the user's, only those a test writes.
  test::ScratchHome home;
  std::chrono::milliseconds delay{0};
  std::unique_ptr<SiteRelay> relay;
  test::TempDir dir;
};

class SameRoadTest : public GetTest, public ::testing::WithParamInterface<const char*> {};

// For every row of the search's first page, the requests of tuxia-get are byte for byte the
// window's: the search, then a left click on each row in turn.
TEST_P(SameRoadTest, RequestsAreTheWindowsForEveryRow) {
  const std::string category = GetParam();
  MemoryControls controls;
  controls.SetEditText(EditBox::Keyword, Gbk("花"));
  controls.Check(category == "background" ? RadioButton::Background : RadioButton::Element);
  OnSearchClicked(controls);
  ASSERT_GE(controls.Rows().size(), 10u);
  for (std::size_t row = 0; row < controls.Rows().size(); ++row) {
    controls.Select(static_cast<int>(row));
    OnListClicked(controls);
  }
  const std::vector<test::RelayedRequest> window = relay->Requests();
  relay->ClearRequests();

  const GetRun run = Get({"--jobs", "1", "--category", category, "--out", "out", "花"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<test::RelayedRequest> get = relay->Requests();
  ASSERT_EQ(get.size(), window.size());
  for (std::size_t i = 0; i < get.size(); ++i) EXPECT_EQ(get[i].bytes, window[i].bytes) << i;
  if (category == "background") {
    // The page of a vanished background is among them, so the fallback road was walked too.
    const auto targets = relay->Targets();
    EXPECT_TRUE(std::any_of(targets.begin(), targets.end(),
                            [](const std::string& t) { return t.starts_with("/ycbeijing/"); }));
  }
}

INSTANTIATE_TEST_SUITE_P(Categories, SameRoadTest, ::testing::Values("element", "background"));

TEST_F(GetTest, SavesEveryPictureOnceUnderItsMd5AndFindsThemPresentNextTime) {
  const GetRun first = Get({"--json", "--jobs", "4", "--out", "out", "花"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> lines = Lines(first.out);
  ASSERT_GE(lines.size(), 10u);
  std::set<std::string> files;
  std::size_t saved = 0;
  for (const std::string& line : lines) {
    const std::string outcome = Field(line, "outcome");
    ASSERT_TRUE(outcome == "saved" || outcome == "exists") << line;
    saved += outcome == "saved";
    const std::string md5 = Field(line, "md5");
    EXPECT_EQ(Field(line, "file"), "out/" + md5 + ".png");
    // The very bytes the picture's address gives, which a click would show.
    const Bytes picture = HttpGetBytes(Field(line, "picture"));
    EXPECT_EQ(Md5Hex(picture), md5) << line;
    EXPECT_EQ(Field(line, "bytes"), std::to_string(picture.size()));
    EXPECT_FALSE(Field(line, "title").empty());
    EXPECT_NE(line.find("\"row\":" + Field(line, "row") + ","), std::string::npos) << "a number";
    files.insert(md5 + ".png");
  }
  // Two materials with one picture give one file.
  EXPECT_EQ(saved, files.size());
  EXPECT_EQ(CheckedPictures(Folder("out")), files);
  EXPECT_NE(first.err.find("saved " + std::to_string(saved)), std::string::npos) << first.err;

  const GetRun second = Get({"--json", "--out", "out", "花"});
  EXPECT_EQ(second.status, 0) << second.err;
  for (const std::string& line : Lines(second.out)) EXPECT_EQ(Field(line, "outcome"), "exists");
  EXPECT_EQ(Lines(second.out).size(), lines.size());
  EXPECT_EQ(CheckedPictures(Folder("out")), files);
}

// Folders by keyword and category, pictures named by number and title with the extension their
// bytes call for, and beside each a record of what the site sent through the relay.
TEST_F(GetTest, TemplateNamesMakeFoldersAndRecordsSayWhatTheSiteSent) {
  std::set<std::string> kinds;
  for (const std::string category : {"element", "background"}) {
    relay->ClearRequests();
    const std::string started = batch::UtcTimeText(std::chrono::system_clock::now());
    const GetRun run =
        Get({"--json", "--write-info", "--pages", "1-2", "--category", category, "--out", "out",
             "--name", "{keyword}/{category}/{id} {title}.{ext}", "花"});
    const std::string ended = batch::UtcTimeText(std::chrono::system_clock::now());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> targets = relay->Targets();
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 20u);
    std::set<std::string> files;
    for (const std::string& line : lines) {
      const std::string material = Field(line, "material");
      const std::string picture = Field(line, "picture");
      EXPECT_EQ(Field(line, "outcome"), "saved") << line;
      EXPECT_EQ(std::count(targets.begin(), targets.end(), PathOf(material)), 1) << material;
      EXPECT_GE(std::count(targets.begin(), targets.end(), PathOf(picture)), 1) << picture;
      // What the relay passes on for the picture's address.
      const Bytes sent = HttpGetBytes(picture);
      ASSERT_GE(sent.size(), 4u);
      const bool jpeg = sent[0] == 0xFF && sent[1] == 0xD8;
      EXPECT_TRUE(jpeg || (sent[0] == 0x89 && sent[1] == 'P')) << picture;
      const std::string file = "out/花/" + category + "/" + NumberOf(material) + " " +
                               Field(line, "title") + (jpeg ? ".jpg" : ".png");
      EXPECT_EQ(Field(line, "file"), file);
      EXPECT_EQ(FileText(dir.File(file)), std::string(sent.begin(), sent.end()));
      const auto size = platform::DecodedImageSize(sent);
      ASSERT_TRUE(size.has_value());

      const std::string record = FileText(dir.File(file + ".json"));
      const std::map<std::string, std::string> expected = {
          {"keyword", "花"},
          {"category", category},
          {"page", Field(line, "page")},
          {"row", Field(line, "row")},
          {"title", Field(line, "title")},
          {"material", material},
          {"picture", picture},
          {"md5", Md5Hex(sent)},
          {"bytes", std::to_string(sent.size())},
          {"width", std::to_string(size->width)},
          {"height", std::to_string(size->height)},
          {"content_type", jpeg ? "image/jpeg" : "image/png"},
      };
      for (const auto& [key, value] : expected) EXPECT_EQ(Member(record, key), value) << key;
      const std::string fetched = Member(record, "fetched");
      EXPECT_TRUE(started <= fetched && fetched <= ended) << fetched;
      EXPECT_TRUE(
          std::regex_match(fetched, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
      kinds.insert(Member(record, "content_type"));
      files.insert(file);
      files.insert(file + ".json");
    }
    // The pictures and their records, nothing else.
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(Folder("out/花/" + category))) {
      found.insert("out/花/" + category + "/" + entry.path().filename().string());
    }
    EXPECT_EQ(found, files);
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"image/jpeg", "image/png"}));
}

// Every picture under one name: each other picture gets the next count, a picture two materials
// share is present under the first's name, and a second run finds every one where it was.
TEST_F(GetTest, PicturesUnderOneNameAreCountedAndNeverOverwritten) {
  const std::vector<std::string> arguments = {
      "--json", "--jobs",           "4",     "--pages", "1-2",
      "--name", "{category}.{ext}", "--out", "out",     "花"};
  const GetRun first = Get(arguments);
  ASSERT_EQ(first.status, 0) << first.err;
  std::map<std::string, std::set<std::string>> md5sOf;   // by file
  std::map<std::string, std::set<std::string>> filesOf;  // by MD5
  std::size_t saved = 0;
  for (const std::string& line : Lines(first.out)) {
    md5sOf[Field(line, "file")].insert(Field(line, "md5"));
    filesOf[Field(line, "md5")].insert(Field(line, "file"));
    saved += Field(line, "outcome") == "saved";
  }
  ASSERT_GE(md5sOf.size(), 20u);
  EXPECT_EQ(saved, md5sOf.size());
  EXPECT_EQ(filesOf.size(), md5sOf.size());
  for (const auto& [file, md5s] : md5sOf) {
    ASSERT_EQ(md5s.size(), 1u) << file;
    EXPECT_EQ(Md5Hex(BytesOf(FileText(dir.File(file)))), *md5s.begin()) << file;
  }
  // The counts of each extension run from 1 (no count) without a gap.
  std::map<std::string, int> countOf;
  for (const auto& [file, md5s] : md5sOf) ++countOf[file.substr(file.rfind('.'))];
  std::set<std::string> names;
  for (const auto& [extension, count] : countOf) {
    names.insert("element" + extension);
    for (int n = 2; n <= count; ++n)
      names.insert("element (" + std::to_string(n) + ")" + extension);
  }
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(Folder("out"))) {
    found.insert(entry.path().filename().string());
  }
  EXPECT_EQ(found, names);

  const GetRun second = Get(arguments);
  ASSERT_EQ(second.status, 0) << second.err;
  const auto before = ByMaterial(first);
  for (const auto& [material, line] : ByMaterial(second)) {
    EXPECT_EQ(Field(line, "outcome"), "exists") << line;
    EXPECT_EQ(Field(line, "file"), Field(before.at(material), "file"));
  }
  EXPECT_EQ(ByMaterial(second).size(), before.size());
  std::set<std::string> again;
  for (const auto& entry : fs::directory_iterator(Folder("out"))) {
    again.insert(entry.path().filename().string());
  }
  EXPECT_EQ(again, names);
}

TEST_F(GetTest, ListsThePagesOfEachCategoryAsTheWindowShowsThem) {
  for (const auto& [name, button] : {std::pair{"element", RadioButton::Element},
                                     std::pair{"background", RadioButton::Background}}) {
    const GetRun run = Get({"--list", "--json", "--pages", "1,3", "--category", name, "花"});
    ASSERT_EQ(run.status, 0) << run.err;
    MemoryControls controls;
    controls.Check(button);
    controls.SetEditText(EditBox::Keyword, Gbk("花"));
    OnSearchClicked(controls);
    std::vector<std::string> window;
    for (const auto& row : controls.Rows()) window.push_back("1 " + row[kPageColumn]);
    controls.SetEditText(EditBox::PageNumber, "3");
    OnPageJumpClicked(controls);
    for (const auto& row : controls.Rows()) window.push_back("3 " + row[kPageColumn]);
    std::vector<std::string> listed;
    for (const std::string& line : Lines(run.out)) {
      listed.push_back(Field(line, "page") + " " + Utf8ToGbk(Field(line, "material")));
    }
    EXPECT_EQ(listed, window) << name;
    EXPECT_GE(listed.size(), 20u);
  }
  // Word art lists its one page; it has no picture road, which a download says once.
  const GetRun words = Get({"--list", "--category", "wordart", "花"});
  EXPECT_EQ(words.status, 0);
  EXPECT_GE(Lines(words.out).size(), 5u);
  EXPECT_EQ(Lines(words.out).front().substr(0, 4), "1\t1\t");
  relay->ClearRequests();
  const GetRun download = Get({"--category", "wordart", "--out", "out", "花"});
  EXPECT_EQ(download.status, 1);
  EXPECT_EQ(Lines(download.err).size(), 1u) << download.err;
  EXPECT_NE(download.err.find("word art has no picture road"), std::string::npos);
  EXPECT_TRUE(relay->Requests().empty());
}

TEST_F(GetTest, InterruptLeavesNoPartialFileAndTheArchiveResumesWithoutRepeats) {
  const std::string archive = dir.File("done.txt");
  test::GetProcess interrupted({"--site", relay->Root(), "--rate", "15", "--jobs", "3", "--out",
                                "out", "--archive", archive, "--pages", "1-2", "花"},
                               dir.path());
  // Interrupted while pictures are still being written.
  for (int i = 0; i < 600 && (!fs::exists(Folder("out")) || fs::is_empty(Folder("out"))); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  interrupted.Signal(SIGINT);
  const GetRun first = interrupted.Finish();
  EXPECT_EQ(first.status, 130) << first.err;
  EXPECT_NE(first.err.find("interrupted"), std::string::npos) << first.err;
  const std::set<std::string> before = CheckedPictures(Folder("out"));
  const std::vector<std::string> done = Lines(FileText(archive));
  ASSERT_FALSE(done.empty());
  EXPECT_GE(before.size() + 0, 1u);

  relay->ClearRequests();
  const GetRun second =
      Get({"--json", "--out", "out", "--archive", archive, "--pages", "1-2", "花"});
  EXPECT_EQ(second.status, 0) << second.err;
  const std::vector<std::string> targets = relay->Targets();
  std::size_t archived = 0;
  for (const std::string& line : Lines(second.out)) {
    const std::string material = Field(line, "material");
    const bool wasDone = std::find(done.begin(), done.end(), material) != done.end();
    EXPECT_EQ(Field(line, "outcome") == "archived", wasDone) << line;
    archived += wasDone;
    // A material of the archive costs no request.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), PathOf(material)), wasDone ? 0 : 1)
        << material;
  }
  EXPECT_EQ(archived, done.size());
  CheckedPictures(Folder("out"));

  // Everything is in the archive now: only the search and the listing pages are asked for.
  relay->ClearRequests();
  const GetRun third = Get({"--out", "out", "--archive", archive, "--pages", "1-2", "花"});
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(relay->Requests().size(), 3u);
  EXPECT_EQ(Lines(FileText(archive)).size(), Lines(second.out).size());
}

// An archive that can take no more lines (here a file size limit; a full disk alike) is said
// once, and the run's status tells that something failed.
TEST_F(GetTest, AnArchiveThatCannotGrowIsReported) {
  const GetRun first = Get({"--out", "out", "花"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Without the library, which the size limit would keep from opening.
  const GetRun run = Get({"--out", "out", "--archive", "done.txt", "--no-library", "花"},
                         {-1, -1, [] {
                            constexpr rlim_t kLimit = 300;
                            const rlimit limit{kLimit, kLimit};
                            signal(SIGXFSZ, SIG_IGN);
                            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
                          }});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("tuxia-get: cannot add to the archive done.txt: File too large\n", 0), 0u)
      << run.err;
  EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
  EXPECT_NE(run.err.find("tuxia-get: saved 0, already present "), std::string::npos) << run.err;
  EXPECT_EQ(fs::file_size(Folder("done.txt")), 300u);
}

// A reader that goes away (a pipe into `head -1`) ends the run as an interrupt does: no partial
// file, the status of the broken pipe.
TEST_F(GetTest, ClosedOutputEndsTheRunWithoutPartialFiles) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string root = relay->Root();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(TUXIA_GET, TUXIA_GET, "--site", root.c_str(), "--json", "--quiet", "--out", "out",
          "--pages", "1-2", "花", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char first = 0;
  ASSERT_EQ(read(pipeFds[0], &first, 1), 1);
  close(pipeFds[0]);
  int wait = 0;
  ASSERT_EQ(waitpid(pid, &wait, 0), pid);
  ASSERT_TRUE(WIFEXITED(wait));
  EXPECT_EQ(WEXITSTATUS(wait), 128 + SIGPIPE);
  EXPECT_FALSE(CheckedPictures(Folder("out")).empty());
}

// A pipe that nobody reads, filled up: a write to it waits.
struct StalledPipe {
  StalledPipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const int flags = fcntl(fds[1], F_GETFL);
    fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, '.');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
    fcntl(fds[1], F_SETFL, flags);
  }
  ~StalledPipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

// A reader that stops reading (a pipe into a slow program) must not keep Ctrl-C from ending the
// run: the summary still comes on standard error, or, when that waits for a reader too, a second
// signal ends the process at once.
TEST_F(GetTest, InterruptEndsTheRunWhileNobodyReadsItsOutput) {
  const struct {
    bool errorStalled;
    std::vector<int> signals;
    int status;
  } cases[] = {
      {false, {SIGINT}, 130},
      {true, {SIGINT, SIGTERM}, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    const StalledPipe out;
    const StalledPipe err;
    test::GetProcess get({"--site", relay->Root(), "--json", "--jobs", "2", "--out", "out", "花"},
                         dir.path(), {out.fds[1], c.errorStalled ? err.fds[1] : -1, {}});
    for (int i = 0; i < 3000 && !WaitsWritingTo(get.Pid(), STDOUT_FILENO); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WaitsWritingTo(get.Pid(), STDOUT_FILENO)) << "it never wrote a material's line";
    for (const int signal : c.signals) get.Signal(signal);
    const GetRun run = get.Finish(std::chrono::seconds(2));
    EXPECT_TRUE(run.ended) << "still running 2 s after the signal";
    EXPECT_EQ(run.status, c.status);
    if (!c.errorStalled) {
      EXPECT_NE(run.err.find("tuxia-get: interrupted; saved "), std::string::npos) << run.err;
    }
    CheckedPictures(Folder("out"));
  }
}

// `--list | head -1`: the closed pipe ends the run with the status of SIGPIPE and not a word.
TEST_F(GetTest, ClosedOutputEndsAListQuietly) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  close(pipeFds[0]);
  const GetRun run = Get({"--list", "--pages", "1-2", "花"}, {pipeFds[1], -1, {}});
  close(pipeFds[1]);
  EXPECT_EQ(run.status, 128 + SIGPIPE);
  EXPECT_EQ(run.err, "");
}

// A folder the program may not write into: the first failed write ends the run, saying the
// system's reason once; the materials after it are not even fetched.
TEST_F(GetTest, UnwritableFolderStopsTheRunAtOnce) {
  const GetRun list = Get({"--list", "--pages", "1-2", "花"});
  ASSERT_EQ(list.status, 0);
  std::set<std::string> materialPaths;
  for (const std::string& line : Lines(list.out))
    materialPaths.insert(PathOf(line.substr(line.rfind('\t') + 1)));
  ASSERT_GE(materialPaths.size(), 40u);
  fs::create_directory(Folder("out"));
  fs::permissions(Folder("out"), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  // Whoever the run is, it must find its way into the test's folder.
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string program = CopyForNobody(dir.path());
  if (program.empty()) {
    GTEST_SKIP()
        << "nobody cannot run a program in " << dir.path()
        << ": a folder above it is closed to others; give TMPDIR a folder others may enter";
  }
  relay->ClearRequests();

  const GetRun run =
      Get({"--no-config", "--json", "--jobs", "2", "--out", "out", "--pages", "1-2", "花"},
          {-1, -1, AsNobody, program});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("tuxia-get: stopped: cannot write into out: Permission denied\n", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("tuxia-get: stopped; saved 0, "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("tuxia-get: page "), std::string::npos) << "a line per material";
  EXPECT_LE(Lines(run.err).size(), 3u) << run.err;
  std::size_t fetched = 0;
  for (const std::string& target : relay->Targets()) fetched += materialPaths.count(target);
  EXPECT_LE(fetched, 8u) << "of " << materialPaths.size();
  for (const std::string& line : Lines(run.out)) {
    EXPECT_EQ(Field(line, "reason"), "cannot write into out: Permission denied") << line;
  }
  EXPECT_TRUE(fs::is_empty(Folder("out")));

  // A file where the folder should be says so before any request.
  std::ofstream(Folder("file")) << "not a folder";
  // A relay of its own: requests that the ended run sent last may still reach the old one.
  SetUp();
  const GetRun file = Get({"--out", "file", "花"});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "tuxia-get: cannot save into file: it is a file, not a folder\n");
  EXPECT_EQ(relay->Targets(), std::vector<std::string>{});
}

// The summary counts the failures by reason and names a few of the materials of each.
TEST_F(GetTest, SummaryGroupsFailuresByReasonWithAFewExamples) {
  const GetRun list = Get({"--list", "--json", "花"});
  ASSERT_EQ(list.status, 0);
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_GE(lines.size(), 6u);
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < 5; ++i) {
    missing.push_back(Field(lines[i], "material"));
    relay->Answer(PathOf(missing.back()), 404, "");
  }
  const GetRun run = Get({"--jobs", "1", "--out", "out", "花"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(", failed 5 (HTTP 404: 5)\n"
                         "tuxia-get:   HTTP 404: " +
                         missing[0] + ", " + missing[1] + ", " + missing[2] + " and 2 more\n"),
            std::string::npos)
      << run.err;
}

// Sixteen jobs against a server whose every picture never ends: each body grows only as far as
// the budget lets it, the jobs that cannot all get room give way and come back instead of waiting
// for ever, each body fails once it has outgrown the whole budget, and the process never holds
// much more than the budget.
TEST_F(GetTest, EndlessPicturesStayWithinTheMemoryBudget) {
  relay->AnswerEndlessly("/img/");
  const GetRun run =
      test::GetProcess({"--site", relay->Root(), "--json", "--jobs", "16", "--retries", "0",
                        "--max-memory", "16M", "--out", "out", "花"},
                       dir.path())
          .Finish(std::chrono::minutes(2));
  ASSERT_TRUE(run.ended) << "hung";
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_GE(lines.size(), 40u);
  const std::regex tooLarge(
      "a body of [0-9]+ bytes or more, larger than the memory budget of "
      "16777216 bytes");
  for (const std::string& line : lines) {
    EXPECT_EQ(Field(line, "outcome"), "failed") << line;
    EXPECT_TRUE(std::regex_match(Field(line, "reason"), tooLarge)) << line;
  }
  EXPECT_LE(run.peakKiB, (16 + 64) * 1024);
  EXPECT_TRUE(fs::is_empty(Folder("out")));
}

TEST_F(GetTest, BrokenPicturesAreReportedAndNotSaved) {
  const GetRun clean = Get({"--json", "--out", "clean", "花"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  // Two materials whose pictures no other material shares.
  std::map<std::string, int> uses;
  for (const std::string& line : Lines(clean.out)) ++uses[Field(line, "picture")];
  std::vector<std::string> pictures;
  for (const auto& [picture, count] : uses) {
    if (count == 1 && pictures.size() < 2) pictures.push_back(picture);
  }
  ASSERT_EQ(pictures.size(), 2u);
  const std::string whole =
      FileText(Folder("clean") / (Md5Hex(HttpGetBytes(pictures[1])) + ".png"));
  relay->Answer(PathOf(pictures[0]), 404, "<html><body>404 Not Found</body></html>");
  relay->Answer(PathOf(pictures[1]), 200, whole.substr(0, whole.size() / 2));

  const GetRun broken = Get({"--json", "--out", "out", "花"});
  EXPECT_EQ(broken.status, 1);
  std::map<std::string, std::string> reasons;
  for (const std::string& line : Lines(broken.out)) {
    if (Field(line, "outcome") != "failed") continue;
    reasons[Field(line, "picture")] = Field(line, "reason");
    EXPECT_EQ(Field(line, "file"), "") << line;
  }
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{{pictures[0], "HTTP 404"},
                                                         {pictures[1], "not an image"}}));
  EXPECT_EQ(CheckedPictures(Folder("out")).size() + 2, CheckedPictures(Folder("clean")).size());
  EXPECT_NE(broken.err.find("failed 2 (HTTP 404: 1, not an image: 1)"), std::string::npos)
      << broken.err;
}

TEST_F(GetTest, PassingFailuresRepeatTheWholeRoadAfterAPause) {
  const GetRun list = Get({"--list", "--json", "花"});
  ASSERT_EQ(list.status, 0);
  const std::string material = Field(Lines(list.out).front(), "material");
  const struct {
    int status;
    int times;
    const char* retries;
    const char* outcome;
    int requests;  // of the material's page
  } cases[] = {
      {503, 2, "2", "saved", 3},
      {429, 1, "2", "saved", 2},
      {503, 2, "1", "failed", 2},
      {404, 1, "2", "failed", 1},
  };
  for (const auto& c : cases) {
    relay->FailTimes(PathOf(material), c.times, c.status);
    relay->ClearRequests();
    fs::remove_all(Folder("out"));
    const GetRun run = Get({"--json", "--retries", c.retries, "--out", "out", "花"});
    const std::string line = ByMaterial(run)[material];
    EXPECT_EQ(Field(line, "outcome"), c.outcome) << c.status << " " << line;
    if (std::string(c.outcome) == "failed") {
      EXPECT_EQ(Field(line, "reason"), "HTTP " + std::to_string(c.status));
      EXPECT_EQ(run.status, 1);
    }
    const auto targets = relay->Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), PathOf(material)), c.requests) << c.status;
  }
}

// An HTTP date, as a Retry-After line gives it.
std::string HttpDate(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

TEST_F(GetTest, RetryAfterIsWaitedForOnlyByItsJobAndUpToTheLongestWait) {
  const GetRun list = Get({"--list", "--json", "花"});
  ASSERT_EQ(list.status, 0);
  const std::string material = Field(Lines(list.out).front(), "material");
  using std::chrono::seconds;
  using std::chrono::steady_clock;
  using std::chrono::system_clock;
  const struct {
    int status;
    std::optional<int> delay;  // Retry-After in seconds; none: a date 3 s ahead
    const char* maxWait;
    const char* outcome;
  } cases[] = {
      {429, 2, "300", "saved"},
      {503, std::nullopt, "300", "saved"},
      {429, 30, "5", "failed"},
  };
  for (const auto& c : cases) {
    // The date to a whole second, and the same moment on the clock of the arrivals.
    const auto date = std::chrono::floor<seconds>(system_clock::now() + seconds(3));
    const auto dateArrival = steady_clock::now() + (date - system_clock::now());
    const std::string retryAfter = c.delay ? std::to_string(*c.delay) : HttpDate(date);
    relay->FailTimes(PathOf(material), 1, c.status, "Retry-After: " + retryAfter + "\r\n");
    relay->ClearRequests();
    fs::remove_all(Folder("out"));
    const GetRun run =
        Get({"--json", "--jobs", "2", "--max-wait", c.maxWait, "--out", "out", "花"});
    const std::string line = ByMaterial(run)[material];
    EXPECT_EQ(Field(line, "outcome"), c.outcome) << retryAfter << " " << line;
    std::vector<steady_clock::time_point> asked;
    std::size_t between = 0;  // requests of the other job during the wait
    for (const test::RelayedRequest& request : relay->Requests()) {
      if (request.target == PathOf(material)) {
        asked.push_back(request.arrived);
      } else {
        between += asked.size() == 1;
      }
    }
    if (std::string(c.outcome) == "failed") {
      // Longer than --max-wait: the material fails at once, with the reason.
      EXPECT_EQ(asked.size(), 1u);
      EXPECT_EQ(Field(line, "reason"),
                "HTTP 429: the site asked to wait 30 s, longer than allowed");
      EXPECT_EQ(run.status, 1);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(asked.size(), 2u) << retryAfter;
    const auto earliest = c.delay ? asked[0] + seconds(*c.delay) : dateArrival;
    EXPECT_GE(asked[1], earliest) << retryAfter;
    EXPECT_GT(between, 10u) << retryAfter;
  }
}

TEST_F(GetTest, RateBoundsTheRequestsOfEverySecond) {
  const GetRun run = Get({"--rate", "40", "--jobs", "8", "--out", "out", "花"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<test::RelayedRequest> requests = relay->Requests();
  ASSERT_GT(requests.size(), 80u);
  // Starts are 1/40 s apart; arrivals may bunch by the time a request travels on a busy machine
  // (unpaced, the same requests all arrive within a few hundred milliseconds).
  for (std::size_t i = 0; i + 40 < requests.size(); ++i) {
    EXPECT_GE(requests[i + 40].arrived - requests[i].arrived, std::chrono::milliseconds(800)) << i;
  }
  EXPECT_GE(requests.back().arrived - requests.front().arrived,
            std::chrono::milliseconds(25 * (requests.size() - 1) - 200));
}

// The cap holds the bytes of all jobs together: the run takes at least the time its bytes take
// at the cap (how close it keeps to the cap is measured by tuxia_limit_rate_bench).
TEST_F(GetTest, LimitRateHoldsTheBodyBytesOfAllJobsToTheCap) {
  const auto start = std::chrono::steady_clock::now();
  const GetRun run = Get({"--limit-rate", "2M", "--jobs", "4", "--out", "out", "花"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0) << run.err;
  const auto bytes = static_cast<double>(relay->BodyBytesSent());
  EXPECT_GT(bytes, 1e6);
  EXPECT_GE(seconds, bytes / (2 << 20)) << bytes << " bytes";
}

TEST_F(GetTest, NeverMoreConnectionsThanJobs) {
  delay = std::chrono::milliseconds(15);
  SetUp();
  const GetRun run = Get({"--jobs", "3", "--out", "out", "--pages", "1-2", "花"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LE(relay->MostConnectionsAtOnce(), 3);
  EXPECT_GE(relay->MostConnectionsAtOnce(), 2);
}

TEST_F(GetTest, WalkEndsAtTheFirstListingPageWithoutMaterials) {
  // The search's last page by the window's own page jumps: it has rows, the next one none.
  MemoryControls controls;
  controls.SetEditText(EditBox::Keyword, Gbk("花"));
  OnSearchClicked(controls);
  int last = 1;
  for (;; ++last) {
    controls.SetEditText(EditBox::PageNumber, std::to_string(last + 1));
    OnPageJumpClicked(controls);
    if (controls.Rows().empty()) break;
  }
  ASSERT_GE(last, 3);

  const struct {
    const char* pages;
    int first;
  } cases[] = {{"1-3000", 1}, {"2-", 2}};
  for (const auto& c : cases) {
    relay->ClearRequests();
    fs::remove_all(Folder("out"));
    const GetRun run = Get({"--json", "--pages", c.pages, "--out", "out", "花"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<int> listed;
    for (const std::string& line : Lines(run.out)) listed.insert(std::stoi(Field(line, "page")));
    const std::vector<int> pages(listed.begin(), listed.end());
    EXPECT_EQ(pages, Span(c.first, last)) << c.pages;
    // One listing request past the last page with materials, and none after it.
    EXPECT_EQ(JumpedPages(relay->Targets()), Span(std::max(c.first, 2), last + 1)) << c.pages;
    EXPECT_NE(run.err.find("listing page " + std::to_string(last + 1) +
                           " has no materials; the walk ends there\n"),
              std::string::npos)
        << run.err;
  }
}

TEST_F(GetTest, AMaterialThatTwoPagesListIsFetchedOnce) {
  const GetRun list = Get({"--list", "--json", "--pages", "1-3", "花"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::map<int, std::string> jumps;
  for (const std::string& target : relay->Targets()) {
    if (const auto page = JumpedPage(target)) jumps[*page] = target;
  }
  ASSERT_EQ(jumps.size(), 2u);
  // Page 3 repeats page 2.
  const Bytes second = HttpGetBytes(relay->Root() + jumps[2]);
  relay->Answer(jumps[3], 200, std::string(second.begin(), second.end()));
  std::multiset<std::string> expected;
  for (const std::string& line : Lines(list.out)) {
    if (Field(line, "page") != "3") expected.insert(Field(line, "material"));
  }

  relay->ClearRequests();
  const GetRun run = Get({"--json", "--pages", "1-3", "--out", "out", "花"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::multiset<std::string> reported;
  for (const std::string& line : Lines(run.out)) reported.insert(Field(line, "material"));
  EXPECT_EQ(reported, expected);
  const std::vector<std::string> targets = relay->Targets();
  EXPECT_EQ(JumpedPages(targets), (std::vector<int>{2, 3}));
  for (const std::string& material : expected) {
    EXPECT_EQ(std::count(targets.begin(), targets.end(), PathOf(material)), 1) << material;
  }
}

// An update run from cron: a row of materials that the archive holds ends it.
TEST_F(GetTest, StopAfterSeenEndsTheRunAtARowOfArchivedMaterials) {
  const std::string full = dir.File("full.txt");
  const GetRun first = Get({"--archive", full, "--out", "out", "花"});
  ASSERT_EQ(first.status, 0) << first.err;
  const GetRun list = Get({"--list", "--json", "花"});
  std::vector<std::string> rows;
  for (const std::string& line : Lines(list.out)) rows.push_back(Field(line, "material"));
  ASSERT_GE(rows.size(), 10u);
  const std::vector<std::string> archived = Lines(FileText(full));
  ASSERT_EQ(std::set<std::string>(archived.begin(), archived.end()),
            std::set<std::string>(rows.begin(), rows.end()));

  const struct {
    std::optional<std::size_t> missing;  // the row left out of the archive
    std::size_t reported;                // rows reported before the run ends
  } cases[] = {
      {std::nullopt, 5},  // the second run of the day: nothing new, no picture asked for
      {2, 8},             // a new third row breaks the row of five
  };
  for (const auto& c : cases) {
    const std::string archive = dir.File("done.txt");
    std::ofstream out(archive, std::ios::trunc);
    for (const std::string& address : archived) {
      if (!c.missing || address != rows[*c.missing]) out << address << "\n";
    }
    out.close();
    relay->ClearRequests();
    const GetRun run = Get({"--json", "--archive", archive, "--stop-after-seen", "5", "--pages",
                            "1-3", "--out", "out", "花"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The first rows, each once (a fetched row may be reported after later archived ones).
    const std::map<std::string, std::string> lines = ByMaterial(run);
    EXPECT_EQ(Lines(run.out).size(), c.reported);
    ASSERT_EQ(lines.size(), c.reported);
    for (std::size_t i = 0; i < c.reported; ++i) {
      const std::string outcome = Field(lines.at(rows[i]), "outcome");
      EXPECT_EQ(outcome, i == c.missing ? "exists" : "archived") << rows[i];
    }
    EXPECT_NE(run.err.find("5 materials in a row were in the archive; the run ends there\n"),
              std::string::npos)
        << run.err;
    // The search and its first listing page, then the new row's road only.
    const std::vector<std::string> targets = relay->Targets();
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(targets[0].rfind("/index.php?m=search&a=pinYin&keyword=", 0), 0u) << targets[0];
    EXPECT_EQ(targets[1].rfind("/image/", 0), 0u) << targets[1];
    EXPECT_EQ(targets.size() == 2, !c.missing);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(std::count(targets.begin(), targets.end(), PathOf(rows[i])), i == c.missing)
          << rows[i];
    }
    EXPECT_TRUE(JumpedPages(targets).empty());
  }
  // Without an archive there is nothing to have seen.
  const GetRun refused = Get({"--stop-after-seen", "5", "花"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--stop-after-seen needs --archive"), std::string::npos);
}

TEST_F(GetTest, UsageErrorsExitWithTwoBeforeAnyRequest) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--jobs", "0", "花"},
      {"--pages", "2-1", "花"},
      {"--category", "icons", "花"},
      {"😀"},
      {"--rate", "-1", "花"},
      {"--unknown", "花"},
      {"--category", "wordart", "--pages", "2", "花"},
  };
  for (const auto& arguments : cases) {
    const GetRun run = test::RunGet(arguments, dir.path());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("tuxia-get: "), std::string::npos);
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_TRUE(relay->Requests().empty());
  const GetRun help = test::RunGet({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tuxia-get", 0), 0u);
  const GetRun version = test::RunGet({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tuxia-get " TUXIA_VERSION "\n");
}

TEST_F(GetTest, ConfigurationFileSetsOptionsAndTheCommandLineWins) {
  const fs::path config = home.Path() / "config" / "tuxia" / "tuxia-get.conf";
  fs::create_directories(config.parent_path());
  std::ofstream(config)
      << "# rows only, as JSON\nlist = true\njson = true\ncategory = background\n";
  const GetRun configured = Get({"花"});
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_GE(Lines(configured.out).size(), 10u);
  EXPECT_EQ(configured.out, Get({"--list", "--json", "--category", "background", "花"}).out);
  const GetRun plain = Get({"--no-json", "花"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, Get({"--no-config", "--list", "--category", "background", "花"}).out);
  EXPECT_EQ(plain.out.find('{'), std::string::npos);

  std::ofstream(config, std::ios::app) << "jobs = 0\n";
  relay->ClearRequests();
  const GetRun refused = Get({"花"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.rfind("tuxia-get: " + config.string() +
                                  ":5: --jobs takes a number from 1 to 16, not \"0\"\n",
                              0),
            0u)
      << refused.err;
  EXPECT_TRUE(relay->Requests().empty());
}

// Runs tuxia-get with standard output and error on a pseudo-terminal; all it wrote there.
std::pair<int, std::string> RunOnTerminal(const std::vector<std::string>& arguments,
                                          const std::string& folder) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Each run fetches as though it were the first: no library shared between them.
    std::vector<char*> argv{const_cast<char*>(TUXIA_GET), const_cast<char*>("--no-library")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TUXIA_GET, argv.data());
    _exit(127);
  }
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  close(master);
  int wait = 0;
  waitpid(pid, &wait, 0);
  return {WIFEXITED(wait) ? WEXITSTATUS(wait) : -1, text};
}

TEST_F(GetTest, ProgressLineIsRedrawnOnATerminalOnly) {
  delay = std::chrono::milliseconds(10);
  SetUp();
  const auto [status, shown] =
      RunOnTerminal({"--site", relay->Root(), "--jobs", "2", "--out", "tty", "花"}, dir.path());
  EXPECT_EQ(status, 0) << shown;
  // Drawn over itself: carriage return, the line, erase to its end.
  const std::regex progress(
      "\r([0-9]+)/([0-9]+) materials  [0-9.]+ (B|KiB|MiB)  [0-9.]+ "
      "(B|KiB|MiB)/s  ([0-9]+:[0-9]{2}|--:--) left\x1b\\[K");
  const auto lines = std::distance(std::sregex_iterator(shown.begin(), shown.end(), progress),
                                   std::sregex_iterator());
  EXPECT_GE(lines, 3) << shown;
  EXPECT_NE(shown.find("tuxia-get: saved "), std::string::npos);

  // A pause that the site asked for shows on the line while it lasts.
  const GetRun list = Get({"--list", "--json", "花"});
  const std::string material = Field(Lines(list.out).front(), "material");
  relay->FailTimes(PathOf(material), 1, 429, "Retry-After: 2\r\n");
  const auto [waitedStatus, waited] =
      RunOnTerminal({"--site", relay->Root(), "--out", "waited", "花"}, dir.path());
  EXPECT_EQ(waitedStatus, 0) << waited;
  EXPECT_NE(waited.find(" left  waiting 2 s: the site asked\x1b[K"), std::string::npos) << waited;

  const auto [quietStatus, quiet] =
      RunOnTerminal({"--site", relay->Root(), "--quiet", "--out", "quiet", "花"}, dir.path());
  EXPECT_EQ(quietStatus, 0);
  EXPECT_EQ(quiet, "");
  const GetRun piped = Get({"--out", "piped", "花"});
  EXPECT_EQ(piped.err.find('\r'), std::string::npos);
  EXPECT_EQ(piped.err.rfind("tuxia-get: saved ", 0), 0u) << piped.err;
}

}  // namespace
}  // namespace tuxia
