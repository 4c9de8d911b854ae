// 下载全部 in the real window with the program's handlers, against the demo site behind a relay
// that records every request's bytes: the menu, the requests of each row beside a left click's,
// the folder beside tuxia-get's, stopping, a folder that cannot be written, jobs that all pause at
// once, a search during a batch, the folder's name and a desktop that is missing. Pictures of the
// strip during and after a batch go to the build folder.
#include "app/batch_download.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/program.h"
#include "app/status_line.h"
#include "browse/search.h"
#include "demo_site_suite.h"
#include "get_process.h"
#include "gui_support.h"
#include "local_servers.h"
#include "net/site.h"
#include "platform/shell/image_check.h"
#include "preview/save.h"
#include "site_relay.h"
#include "support/scratch_home.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;
using test::Find;
using test::RelayedRequest;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every entry of the folder is a whole picture named by the MD5 of its bytes: name -> bytes.
std::map<std::string, std::string> CheckedPictures(const fs::path& folder) {
  std::map<std::string, std::string> pictures;
  for (const fs::path& path : test::FolderEntries(folder)) {
    const std::string name = path.filename().string();
    const std::string bytes = test::FileContents(path);
    EXPECT_EQ(name, Md5Hex(BytesOf(bytes)) + ".png") << "not a finished picture: " << name;
    EXPECT_TRUE(platform::DecodesAsImage(BytesOf(bytes))) << name;
    pictures[name] = bytes;
  }
  return pictures;
}

std::vector<std::string> BytesOfEach(const std::vector<RelayedRequest>& requests) {
  std::vector<std::string> bytes;
  for (const RelayedRequest& request : requests) bytes.push_back(request.bytes);
  return bytes;
}

// The counts of a batch's report, which leaves out those that are 0 but the saved ones.
struct Counts {
  int saved = -1;
  int exists = 0;
  int failed = 0;
  int notDone = 0;
};

Counts CountsOf(const std::string& report) {
  Counts counts;
  const std::pair<const char*, int*> fields[] = {{"已保存 (\\d+)", &counts.saved},
                                                 {"已有 (\\d+)", &counts.exists},
                                                 {"失败 (\\d+)", &counts.failed},
                                                 {"未下载 (\\d+)", &counts.notDone}};
  for (const auto& [pattern, count] : fields) {
    std::smatch found;
    if (std::regex_search(report, found, std::regex(pattern))) *count = std::stoi(found[1]);
  }
  return counts;
}

// The address's path and query.
std::string PathOf(const std::string& address) {
  const std::size_t slash = address.find('/', address.find("//") + 2);
  return slash == std::string::npos ? "/" : address.substr(slash);
}

// While it lives, files are opened by the calling thread, and by the threads it starts, as nobody
// when the test runs as root, so that a folder's permissions hold for them too. Only the calling
// thread's file-system identity changes: the rest of the process stays root.
class FilesAsNobody {
 public:
  FilesAsNobody() {
    if (geteuid() == 0) setfsuid(kNobody);
  }
  ~FilesAsNobody() {
    if (geteuid() == 0) setfsuid(0);
  }
  FilesAsNobody(const FilesAsNobody&) = delete;
  FilesAsNobody& operator=(const FilesAsNobody&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
};

class BatchDownloadTest : public test::DemoSiteSuite {
 protected:
  void SetUp() override {
    ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start";
    Relay(milliseconds(0));
    SearchToken().clear();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // A relay that delays every answer by `delay`, which the program's addresses lead to.
  void Relay(milliseconds delay) {
    relay = std::make_unique<test::SiteRelay>(demo->Host(), delay);
    SetSiteHost(relay->Host());
  }

  [[nodiscard]] fs::path Desktop() const { return home.Path() / "Desktop"; }
  [[nodiscard]] BatchDownload& Batch() const { return *window.findChild<BatchDownload*>(); }
  [[nodiscard]] QAction* Item() const { return Find<QAction>(window, "下载全部"); }
  [[nodiscard]] std::string Report() const { return window.Strip().Report().toStdString(); }
  [[nodiscard]] QTableWidget* List() const { return Find<QTableWidget>(window, "超级列表框1"); }

  void Click(QWidget* control) {
    test::Mouse(QTest::MouseClick, control, Qt::LeftButton, control->rect().center());
  }
  // 搜索 for `keyword` (UTF-8) with the category radio button `radio` checked.
  void Search(const std::string& keyword, const char* radio = "单选框1") {
    Click(Find(window, radio));
    Find<QLineEdit>(window, "编辑框1")->setText(QString::fromStdString(keyword));
    Click(Find(window, "按钮1"));
  }
  // A user's left click on `row`, scrolled into view first.
  void ClickRow(int row) {
    List()->scrollToItem(List()->item(row, 1));
    const QPoint at = List()->visualRect(List()->model()->index(row, 1)).center();
    test::Mouse(QTest::MouseClick, List()->viewport(), Qt::LeftButton, at);
  }
  // Waits, dispatching the window's events, until `done` holds or a minute has passed.
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }
  // 下载全部 chosen, then the wait for the batch's end.
  void RunBatch() {
    ASSERT_TRUE(Item()->isEnabled());
    Item()->trigger();
    ASSERT_TRUE(Batch().Running());
    ASSERT_TRUE(WaitFor([this] { return !Batch().Running(); })) << "the batch did not end";
  }
  void Picture(const char* name) {
    EXPECT_TRUE(
        window.grab().save(QStringLiteral(TUXIA_BUILD_DIR "/") + QString::fromUtf8(name), "PNG"));
  }

  test::ScratchHome home;
  std::unique_ptr<test::SiteRelay> relay;
  MainWindow window{test::kSiteAddress, ProgramHandlers()};
};

// Watches for the popup menu from inside its own event loop and acts on it once it is open.
class PopupWatcher {
 public:
  explicit PopupWatcher(std::function<void(QMenu&)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup || !popup->isVisible()) return;
      timer_.stop();
      for (const QAction* action : popup->actions()) {
        items.push_back(action->isSeparator() ? u"|"_s : action->text());
        enabled.push_back(action->isEnabled());
      }
      act_(*popup);
      if (popup->isVisible()) popup->close();
    });
    timer_.start(10);
  }

  QStringList items;
  std::vector<bool> enabled;

 private:
  std::function<void(QMenu&)> act_;
  QTimer timer_;
};

TEST_F(BatchDownloadTest, TheMenuOffersItAfterDownloadWhenTheListHasRows) {
  const auto popup = [this](std::function<void(QMenu&)> act) {
    auto watcher = std::make_unique<PopupWatcher>(std::move(act));
    test::Mouse(QTest::MouseClick, List()->viewport(), Qt::RightButton, {100, 100});
    return watcher;
  };
  fs::create_directory(Desktop());
  const QStringList items = {u"下载"_s, u"|"_s, u"下载全部"_s};
  auto empty = popup([](QMenu&) {});
  EXPECT_EQ(empty->items, items);
  EXPECT_EQ(empty->enabled, (std::vector<bool>{true, true, false}));

  Search("花");
  ASSERT_GT(window.RowCount(), 0);
  relay->ClearRequests();
  // Chosen in the popup like 下载, with the right button.
  auto chosen = popup([](QMenu& menu) {
    QTest::mouseClick(&menu, Qt::RightButton, {}, menu.actionGeometry(menu.actions()[2]).center());
  });
  EXPECT_EQ(chosen->enabled, (std::vector<bool>{true, true, true}));
  ASSERT_TRUE(Batch().Running());
  auto running = popup([](QMenu&) {});
  EXPECT_EQ(running->items, (QStringList{u"下载"_s, u"|"_s, u"停止下载"_s}));
  ASSERT_TRUE(WaitFor([this] { return !Batch().Running(); }));
  EXPECT_EQ(Item()->text(), u"下载全部"_s);
  EXPECT_FALSE(relay->Requests().empty());
}

class SameRoadTest : public BatchDownloadTest, public ::testing::WithParamInterface<const char*> {};

// The batch's requests for every row are a left click's on that row, byte for byte and in the
// same order; the search and the listing are not asked for again.
TEST_P(SameRoadTest, EveryRowsRequestsAreALeftClicks) {
  fs::create_directory(Desktop());
  Search("花", GetParam());
  const int rows = window.RowCount();
  ASSERT_GE(rows, 10);
  relay->ClearRequests();
  RunBatch();
  const std::vector<std::string> batch = BytesOfEach(relay->Requests());
  EXPECT_EQ(CountsOf(Report()).saved + CountsOf(Report()).exists, rows) << Report();

  // Then a left click on each row, as the batch found them (it changed none).
  std::vector<std::vector<std::string>> clicks;
  for (int row = 0; row < rows; ++row) {
    relay->ClearRequests();
    ClickRow(row);
    clicks.push_back(BytesOfEach(relay->Requests()));
    ASSERT_FALSE(clicks.back().empty()) << row;
  }
  std::vector<std::string> all;
  for (const auto& click : clicks) all.insert(all.end(), click.begin(), click.end());
  std::vector<std::string> sortedBatch = batch;
  std::sort(sortedBatch.begin(), sortedBatch.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(sortedBatch, all);
  // Each row's requests go out in a click's order: one worker walks the whole road.
  for (int row = 0; row < rows; ++row) {
    auto at = batch.begin();
    for (const std::string& request : clicks[row]) {
      at = std::find(at, batch.end(), request);
      ASSERT_NE(at, batch.end()) << "row " << row << ": " << request;
      ++at;
    }
  }
  for (const std::string& request : batch) {
    EXPECT_EQ(request.find("m=search"), std::string::npos) << request;
  }
}

INSTANTIATE_TEST_SUITE_P(Categories, SameRoadTest, ::testing::Values("单选框1", "单选框2"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "Element" : "Background");
                         });

// The folder on the desktop holds exactly the files that tuxia-get saves for the same listing, a
// picture that the site does not give among them on both sides; the report names its rows.
TEST_F(BatchDownloadTest, TheFolderHoldsWhatTuxiaGetSaves) {
  fs::create_directory(Desktop());
  Search("花");
  ClickRow(2);
  const std::string picture = relay->Targets().back();
  relay->Answer(picture, 404, "<html>404 Not Found</html>");
  RunBatch();
  Picture("batch-done.png");
  const Counts counts = CountsOf(Report());
  EXPECT_GE(counts.failed, 1) << Report();
  EXPECT_EQ(counts.saved + counts.exists + counts.failed, window.RowCount()) << Report();
  // The rows named are those of the picture, the one clicked (row 2, numbered 3) among them.
  const std::string report = Report();
  std::smatch named;
  ASSERT_TRUE(
      std::regex_search(report, named, std::regex("失败 \\d+（第 ([0-9、]+) 行：服务器回答 404）")))
      << Report();
  EXPECT_NE(("、" + named[1].str() + "、").find("、3、"), std::string::npos) << Report();
  const fs::path folder = Desktop() / "花 元素";
  EXPECT_TRUE(Report().ends_with(" → " + folder.string())) << Report();
  const auto saved = CheckedPictures(folder);
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(counts.saved));

  test::TempDir dir;
  const test::GetRun get =
      test::RunGet({"--site", relay->Root(), "--out", "out", "花"}, dir.path());
  EXPECT_EQ(get.status, 1) << get.err;  // the one picture that failed
  EXPECT_EQ(CheckedPictures(fs::path(dir.path()) / "out"), saved);
}

// 停止下载 mid-batch: the requests end, nothing is half written, every picture written stays and
// the counts add up to the rows.
TEST_F(BatchDownloadTest, StoppingLeavesWholePicturesAndCountsThatAddUp) {
  fs::create_directory(Desktop());
  Relay(milliseconds(150));
  Search("花");
  const int rows = window.RowCount();
  ASSERT_GE(rows, 10);
  Item()->trigger();
  const fs::path folder = Desktop() / "花 元素";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder) && !fs::is_empty(folder); }));
  auto* bar = Find<QProgressBar>(window, "下载全部进度");
  ASSERT_TRUE(WaitFor([&] { return bar->value() >= 2; }));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), rows);
  EXPECT_TRUE(std::regex_match(bar->format().toStdString(),
                               std::regex("下载全部 \\d+/\\d+ · 已保存 \\d+ · 已有 \\d+ · 失败 0")))
      << bar->format().toStdString();
  Picture("batch-running.png");

  ASSERT_EQ(Item()->text(), u"停止下载"_s);
  Item()->trigger();
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([this] { return !Batch().Running(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
  EXPECT_TRUE(Report().starts_with("下载全部已停止：")) << Report();
  const Counts counts = CountsOf(Report());
  EXPECT_GT(counts.notDone, 0) << Report();
  EXPECT_EQ(counts.failed, 0) << Report();
  EXPECT_EQ(counts.saved + counts.exists + counts.notDone, rows) << Report();
  EXPECT_EQ(CheckedPictures(folder).size(), static_cast<std::size_t>(counts.saved));
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(Item()->text(), u"下载全部"_s);
  EXPECT_TRUE(Item()->isEnabled());
  // Nothing more goes out.
  const std::size_t requests = relay->Requests().size();
  QTest::qWait(500);
  EXPECT_EQ(relay->Requests().size(), requests);
}

// A folder that cannot be written: the first failed write stops the batch, so the rows after it
// are not fetched (each row takes three requests, and the jobs are at most a few rows ahead of
// the writes), and the system's reason opens the report, where the strip never cuts it.
TEST_F(BatchDownloadTest, AnUnwritableFolderStopsTheBatchAtTheFirstWrite) {
  fs::create_directory(Desktop());
  Search("花");
  const int rows = window.RowCount();
  ASSERT_GE(rows, 30);
  const fs::path folder = Desktop() / "花 元素";
  fs::create_directory(folder);
  fs::permissions(home.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  relay->ClearRequests();
  {
    const FilesAsNobody nobody;
    Item()->trigger();
  }
  ASSERT_TRUE(Batch().Running());
  ASSERT_TRUE(WaitFor([this] { return !Batch().Running(); })) << "the batch did not end";
  Picture("batch-unwritable.png");
  const std::string reason = "写入失败（" + std::generic_category().message(EACCES) + "）";
  EXPECT_TRUE(Report().starts_with(reason + "，下载全部已停止：已保存 0 · 失败 ")) << Report();
  const Counts counts = CountsOf(Report());
  EXPECT_GE(counts.failed, 1) << Report();
  EXPECT_GT(counts.notDone, 0) << Report();
  EXPECT_EQ(counts.saved + counts.failed + counts.notDone, rows) << Report();
  // The first row written, the jobs' rows in flight and the pictures that wait for their write.
  const std::size_t most = 3 * (3 * BatchDownload::kJobs + 1);
  EXPECT_LE(relay->Requests().size(), most) << "of " << 3 * rows;
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Item()->text(), u"下载全部"_s);
}

// Every job that pauses wakes when the batch is stopped or the window closed: here all of them
// wait the minute that the site's Retry-After asked for, and the batch ends at once all the same.
TEST_F(BatchDownloadTest, StoppingWakesEveryPausingJob) {
  fs::create_directory(Desktop());
  const struct {
    const char* what;
    std::function<void()> stop;
  } cases[] = {
      {"停止下载", [this] { Item()->trigger(); }},
      {"closing the window", [this] { window.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.show();
    Search("花");
    const int rows = window.RowCount();
    ASSERT_GT(rows, BatchDownload::kJobs);
    std::set<std::string> materials;
    for (int row = 0; row < rows; ++row) {
      const std::string material = PathOf(window.CellText(row, kPageColumn));
      materials.insert(material);
      relay->FailTimes(material, 1, 429, "Retry-After: 60\r\n");
    }
    relay->ClearRequests();
    Item()->trigger();
    const auto asked = [&] {
      const std::vector<std::string> targets = relay->Targets();
      return std::count_if(targets.begin(), targets.end(),
                           [&](const std::string& target) { return materials.contains(target); });
    };
    ASSERT_TRUE(WaitFor([&] { return asked() >= BatchDownload::kJobs; }));
    QTest::qWait(300);  // each job has heard its answer and pauses
    c.stop();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([this] { return !Batch().Running(); })) << "the batch did not end";
    // Far below the minute that a job left pausing would still wait.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(20));
    EXPECT_EQ(asked(), BatchDownload::kJobs) << "a job asked again";
    const Counts counts = CountsOf(Report());
    EXPECT_EQ(counts.notDone, rows) << Report();
    fs::remove_all(Desktop() / "花 元素");
  }
}

// A search while a batch runs goes on the GUI thread as ever and runs to its end; the batch goes
// on with the rows it took, into the folder of its own search.
TEST_F(BatchDownloadTest, ASearchDuringABatchRunsToItsEndWhileTheBatchGoesOn) {
  fs::create_directory(Desktop());
  Relay(milliseconds(60));
  Search("花");
  const int rows = window.RowCount();
  std::set<std::string> batchRows;
  for (int row = 0; row < rows; ++row) batchRows.insert(window.CellText(row, kPageColumn));
  Item()->trigger();
  ASSERT_TRUE(WaitFor([&] { return Find<QProgressBar>(window, "下载全部进度")->value() >= 1; }));

  Search("草");
  EXPECT_TRUE(Batch().Running()) << "the batch ended before the search";
  EXPECT_TRUE(
      std::regex_match(window.Strip().Text().toStdString(), std::regex("元素 · 第 1 页 · \\d+ 条")))
      << window.Strip().Text().toStdString();
  std::set<std::string> searched;
  for (int row = 0; row < window.RowCount(); ++row) {
    searched.insert(window.CellText(row, kPageColumn));
  }
  ASSERT_FALSE(searched.empty());
  EXPECT_NE(searched, batchRows);

  ASSERT_TRUE(WaitFor([this] { return !Batch().Running(); }));
  const Counts counts = CountsOf(Report());
  EXPECT_EQ(counts.saved + counts.exists, rows) << Report();
  EXPECT_EQ(CheckedPictures(Desktop() / "花 元素").size(), static_cast<std::size_t>(counts.saved));
  EXPECT_FALSE(fs::exists(Desktop() / "草 元素"));
  // The materials of the new rows were not asked for.
  for (const std::string& target : relay->Targets()) {
    for (const std::string& page : searched) {
      if (batchRows.contains(page)) continue;
      EXPECT_EQ(page.find(target), std::string::npos) << target;
    }
  }
  // At most four materials at once, beside the window's own kept connection.
  EXPECT_LE(relay->MostConnectionsAtOnce(), BatchDownload::kJobs + 1);
  EXPECT_GE(relay->MostConnectionsAtOnce(), BatchDownload::kJobs);
}

TEST_F(BatchDownloadTest, NothingStartsWithoutTheDesktopFolder) {
  Search("花");
  relay->ClearRequests();
  Item()->trigger();
  EXPECT_FALSE(Batch().Running());
  EXPECT_EQ(Report(), "下载全部没有开始：桌面文件夹不存在（" + Desktop().string() + "）");
  EXPECT_FALSE(fs::exists(Desktop()));
  EXPECT_TRUE(relay->Requests().empty());
  EXPECT_EQ(Item()->text(), u"下载全部"_s);
  // The next message of a handler takes the strip back.
  Search("花");
  EXPECT_EQ(Report(), "");
}

// The folder's name: the keyword made safe and the category, in UTF-8, at most 255 bytes.
TEST_F(BatchDownloadTest, TheFolderIsNamedSafelyAfterTheKeywordAndCategory) {
  fs::create_directory(Desktop());
  std::string longKeyword;
  for (int i = 0; i < 100; ++i) longKeyword += "花";  // 300 bytes of UTF-8
  const struct {
    std::string keyword;
    const char* radio;
    std::string folder;  // empty: checked by its properties
  } cases[] = {
      {"a/b", "单选框1", "a_b 元素"},
      {".花", "单选框2", "_花 背景"},
      {longKeyword, "单选框1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    Search(c.keyword, c.radio);
    ASSERT_GT(window.RowCount(), 0);
    RunBatch();
    std::vector<fs::path> folders = test::FolderEntries(Desktop());
    ASSERT_EQ(folders.size(), 1u);
    const std::string name = folders.front().filename().string();
    if (!c.folder.empty()) {
      EXPECT_EQ(name, c.folder);
    } else {
      EXPECT_LE(name.size(), 255u);
      EXPECT_GE(name.size(), 250u);
      EXPECT_TRUE(name.ends_with(" 元素")) << name;
      EXPECT_TRUE(longKeyword.starts_with(name.substr(0, name.size() - 7))) << name;
    }
    EXPECT_FALSE(CheckedPictures(folders.front()).empty());
    fs::remove_all(folders.front());
  }
}

// A page jump fills the list under the keyword of the search whose token it used and the
// category it read as checked.
TEST_F(BatchDownloadTest, APageJumpsRowsGoUnderItsSearchsKeyword) {
  fs::create_directory(Desktop());
  Search("花");
  Find<QLineEdit>(window, "编辑框1")->setText(u"草"_s);  // typed, not searched
  Click(Find(window, "单选框2"));
  Find<QLineEdit>(window, "编辑框2")->setText(u"2"_s);
  Click(Find(window, "按钮2"));
  ASSERT_GT(window.RowCount(), 0);
  RunBatch();
  const std::vector<fs::path> folders = test::FolderEntries(Desktop());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders.front().filename().string(), "花 背景");
  EXPECT_EQ(CheckedPictures(folders.front()).size(), static_cast<std::size_t>(window.RowCount()));
}

// With 艺术字 checked a left click shows nothing, so every row fails with that reason, nothing is
// asked of the site and nothing is saved.
TEST_F(BatchDownloadTest, WordArtRowsFailWithTheirReason) {
  fs::create_directory(Desktop());
  Search("花");
  const int rows = window.RowCount();
  ASSERT_GT(rows, 10);
  Click(Find(window, "单选框3"));
  relay->ClearRequests();
  RunBatch();
  EXPECT_EQ(Report(), "下载全部完成：已保存 0 · 失败 " + std::to_string(rows) +
                          "（第 1、2、3、4、5、6、7、8、9、10 行等 " + std::to_string(rows) +
                          " 行：艺术字没有预览） → " + (Desktop() / "花 元素").string());
  EXPECT_TRUE(relay->Requests().empty());
  EXPECT_TRUE(fs::is_empty(Desktop() / "花 元素"));
}

// The program closed while its batch waits on a site that never answers: the batch is abandoned,
// the exit routine runs and the process ends within 2 seconds of the close.
TEST(BatchDownloadClose, EndsTheProcessWithinTwoSecondsWhileRequestsHang) {
  test::ScratchHome home;
  fs::create_directory(home.Path() / "Desktop");
  test::ScriptedServer silent({test::ScriptedReply{"", true}});
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::string program = TUXIA_BATCH_CLOSE_PROBE;
  std::string root = "http://127.0.0.1:" + std::to_string(silent.port());
  char* argv[] = {program.data(), root.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string line;
  for (char c = 0; read(output[0], &c, 1) == 1 && c != '\n';) line += c;
  const auto closing = std::chrono::steady_clock::now();
  close(output[0]);
  int wait = 0;
  while (waitpid(pid, &wait, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - closing > std::chrono::seconds(30)) {
      kill(pid, SIGKILL);
      waitpid(pid, &wait, 0);
      break;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(line, "closing 1");
  EXPECT_FALSE(silent.Requests().empty()) << "no request was waiting";
  ASSERT_TRUE(WIFEXITED(wait)) << "ended by signal " << WTERMSIG(wait);
  EXPECT_EQ(WEXITSTATUS(wait), 0);
  EXPECT_LT(ended - closing, std::chrono::seconds(2));
  // Nothing was saved, nor left half written.
  const fs::path folder = home.Path() / "Desktop" / "元素";
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace tuxia
