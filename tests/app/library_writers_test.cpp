// One library written at once by two tuxia-get processes and by the real window (offscreen),
// whose 下载全部 writes on a connection of its own while 下载 writes on the GUI thread's, all
// against the demo site behind relays: every save succeeds, no record is lost, and every picture
// on disk has its record.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_download.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/status_line.h"
#include "browse/search.h"
#include "demo_site_suite.h"
#include "get_fixture.h"
#include "get_process.h"
#include "gui_support.h"
#include "library/library.h"
#include "net/site.h"
#include "site_relay.h"
#include "support/scratch_home.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using test::Field;
using test::Find;
using test::Lines;

// Every picture under `folder`, its records beside it left out.
std::vector<std::string> PicturesUnder(const fs::path& folder) {
  std::vector<std::string> pictures;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() != ".json") {
      pictures.push_back(entry.path().string());
    }
  }
  return pictures;
}

class LibraryWritersTest : public test::DemoSiteSuite {
 protected:
  void SetUp() override {
    ASSERT_FALSE(demo->Host().empty()) << "the demo site did not start";
    SetSiteHost(windowRelay->Host());
    SearchToken().clear();
    fs::create_directory(Desktop());
    window.emplace(test::kSiteAddress, ProgramHandlers());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window));
    // The window opens its library behind its first frame.
    ASSERT_TRUE(QTest::qWaitFor([] { return fs::exists(library::DefaultLibraryFile()); }, 10000));
  }

  [[nodiscard]] fs::path Desktop() const { return home.Path() / "Desktop"; }
  [[nodiscard]] std::string Out(const std::string& name) const { return dir.File(name); }

  // tuxia-get into `out` over the first two listing pages of 花, fetching every picture, with
  // the window's library.
  std::unique_ptr<test::GetProcess> StartGet(const std::string& out) {
    const std::vector<std::string> arguments = {
        "--no-config", "--site",       getRelay->Root(), "--json", "--pages", "1-2", "--jobs",
        "2",           "--duplicates", "download",       "--out",  Out(out),  "花"};
    test::GetSetup setup;
    setup.environment = {std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME")};
    fs::create_directories(dir.File("runs/" + out));
    return std::make_unique<test::GetProcess>(arguments, dir.File("runs/" + out), setup);
  }

  void Click(QWidget* control) {
    test::Mouse(QTest::MouseClick, control, Qt::LeftButton, control->rect().center());
  }
  void ClickRow(int row) {
    QTableWidget* list = Find<QTableWidget>(*window, "超级列表框1");
    list->scrollToItem(list->item(row, 1));
    const QPoint at = list->visualRect(list->model()->index(row, 1)).center();
    test::Mouse(QTest::MouseClick, list->viewport(), Qt::LeftButton, at);
  }
  [[nodiscard]] std::string Status() const {
    return Find<StatusLine>(*window, "状态栏1")->Text().toStdString();
  }

  test::ScratchHome home;
  test::TempDir dir;
  // The runs' answers come a little late, so that their records go on while the window saves.
  std::unique_ptr<test::SiteRelay> getRelay =
      std::make_unique<test::SiteRelay>(demo->Host(), std::chrono::milliseconds(30));
  std::unique_ptr<test::SiteRelay> windowRelay = std::make_unique<test::SiteRelay>(demo->Host());
  std::optional<MainWindow> window;
};

TEST_F(LibraryWritersTest, TwoRunsAndTheWindowSavingAtOnceLoseNoRecord) {
  Find<QLineEdit>(*window, "编辑框1")->setText(QStringLiteral("花"));
  Click(Find(*window, "按钮1"));
  const int rows = window->RowCount();
  ASSERT_GE(rows, 10);
  auto* batch = window->findChild<BatchDownload*>();
  ASSERT_NE(batch, nullptr);

  const auto runsStart = steady_clock::now();
  const auto a = StartGet("a");
  const auto b = StartGet("b");
  Find<QAction>(*window, "下载全部")->trigger();
  ASSERT_TRUE(batch->Running());
  // 下载 of row after row on the GUI thread while the batch and both runs write.
  const auto windowStart = steady_clock::now();
  std::vector<std::string> statuses;
  for (int row = 0; row < 10; ++row) {
    ClickRow(row);
    Find<QAction>(*window, "下载")->trigger();
    statuses.push_back(Status());
  }
  const auto windowEnd = steady_clock::now();
  ASSERT_TRUE(QTest::qWaitFor([batch] { return !batch->Running(); }, 60000));
  const std::string report = Find<StatusLine>(*window, "状态栏1")->Report().toStdString();
  const test::GetRun first = a->Finish(std::chrono::minutes(1));
  const test::GetRun second = b->Finish(std::chrono::minutes(1));

  // The runs were writing while the window saved.
  std::size_t during = 0;
  for (const test::RelayedRequest& request : getRelay->Requests()) {
    during += request.arrived > windowStart && request.arrived < windowEnd;
  }
  EXPECT_GT(during, 0u) << "the runs took "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(
                               steady_clock::now() - runsStart)
                               .count()
                        << " ms";

  // Every save succeeded and none was told to have gone unrecorded.
  for (const std::string& status : statuses) {
    EXPECT_TRUE(status.starts_with("已保存到 ") || status.starts_with("桌面上已有同一张图片："))
        << status;
    EXPECT_EQ(status.find("图库"), std::string::npos) << status;
  }
  EXPECT_EQ(report.find("失败"), std::string::npos) << report;
  EXPECT_EQ(report.find("图库没有记下"), std::string::npos) << report;
  for (const test::GetRun& run : {first, second}) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("could not record"), std::string::npos) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_GE(lines.size(), 40u);
    for (const std::string& line : lines) EXPECT_EQ(Field(line, "outcome"), "saved") << line;
  }

  // Every picture on disk has its record, of its bytes, and no record names another file.
  std::vector<std::string> pictures = PicturesUnder(Desktop());
  EXPECT_GE(pictures.size(), static_cast<std::size_t>(rows) / 2);
  for (const char* out : {"a", "b"}) {
    for (std::string& picture : PicturesUnder(Out(out))) pictures.push_back(std::move(picture));
  }
  library::Opened opened = library::Library::Open(library::DefaultLibraryFile());
  ASSERT_TRUE(opened.library) << opened.unavailable;
  const auto records = opened.library->All();
  ASSERT_TRUE(records.ok()) << records.error;
  std::map<std::string, std::string> md5s;  // by path
  for (const library::Record& record : records.value) md5s[record.path] = record.md5;
  EXPECT_EQ(md5s.size(), pictures.size());
  for (const std::string& picture : pictures) {
    ASSERT_TRUE(md5s.contains(picture)) << picture;
    EXPECT_EQ(md5s[picture], library::FileMd5(picture)) << picture;
  }
}

}  // namespace
}  // namespace tuxia
