// The window and the library of saved pictures: the real window with the program's handlers
// against a local site, a real library file under a scratch data folder. 下载 records the
// picture, rows whose material the library holds carry a mark beside their texts, and a library
// that is broken, unwritable or turned off never costs a save.
#include "app/window_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/batch_download.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/status_line.h"
#include "browse/search.h"
#include "gui_support.h"
#include "library/library.h"
#include "net/site.h"
#include "preview/local_site.h"
#include "preview/save.h"
#include "support/scratch_home.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using test::Find;

const std::string kSearch =
    "/index.php?m=search&a=pinYin&keyword=%61%62%63&stype=5&drawingz=undefined";
const std::string kListing = "/image/TOK.html";
const std::string kPageTwo = "/sucai/0-default-0-0-TOK-0-2";

// Three materials, as the site lists them.
const std::string kElementPage =
    Gbk("<img src=\"/a.png\" alt=\"花朵\" title=\"花朵免抠\" />\n"
        "<span onclick=\"page(7,1001)\">透明PNG</span>\n"
        "<img src=\"/b.png\" alt=\"星星\" title=\"星星免抠\" />\n"
        "<span onclick=\"page(7,1002)\">透明PNG</span>\n"
        "<img src=\"/c.png\" alt=\"月亮\" title=\"月亮免抠\" />\n"
        "<span onclick=\"page(7,1003)\">透明PNG</span>\n");

// A 160 x 120 PNG picture.
std::string Png() {
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(QColor(0xCC, 0xE5, 0xFF));
  QPainter painter(&image);
  painter.setBrush(Qt::darkGreen);
  painter.drawEllipse(QPoint(80, 60), 40, 40);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Sets or unsets TUXIA_NO_LIBRARY while it lives.
class NoLibrary {
 public:
  explicit NoLibrary(bool off) {
    if (off) setenv(kNoLibraryVariable, "1", 1);
  }
  ~NoLibrary() { unsetenv(kNoLibraryVariable); }
  NoLibrary(const NoLibrary&) = delete;
  NoLibrary& operator=(const NoLibrary&) = delete;
};

// A data folder and a home of their own, the site, and the window as the program makes it,
// shown and past the moment its library opens.
struct Scene {
  explicit Scene(bool libraryOff = false, const fs::path& dataFolder = {}) : off(libraryOff) {
    if (!dataFolder.empty()) setenv("XDG_DATA_HOME", dataFolder.c_str(), 1);
    fs::create_directory(Desktop());
    SearchToken().clear();
    site.Serve(kSearch, R"({"status":1,"res":"TOK","uid":"0"})");
    site.Serve(kListing, kElementPage);
    for (const char* number : {"1001", "1002", "1003"}) ServeMaterial(number);
    window.emplace(test::kSiteAddress, ProgramHandlers());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&*window));
    QCoreApplication::processEvents();
  }

  void ServeMaterial(const std::string& number) {
    const std::string alternate = "/m/" + number + ".html";
    site.Serve(
        "/sucai/" + number + ".html",
        "<link rel=\"alternate\" href=\"" + site.Address(alternate) + "\" /><meta name=\"m\" />");
    site.Serve(alternate, "<div class=\"m-pic\"><img src=\"" + site.Address("/img/" + number) +
                              ".png\" /></div>");
    site.Serve("/img/" + number + ".png", Png());
  }

  [[nodiscard]] std::string Status() const {
    return Find<StatusLine>(*window, "状态栏1")->Text().toStdString();
  }
  QTableWidget* List() const { return Find<QTableWidget>(*window, "超级列表框1"); }
  void Search() {
    Find<QLineEdit>(*window, "编辑框1")->setText(QStringLiteral("abc"));
    QWidget* button = Find(*window, "按钮1");
    test::Mouse(QTest::MouseClick, button, Qt::LeftButton, button->rect().center());
  }
  void JumpToPage(const char* page) {
    Find<QLineEdit>(*window, "编辑框2")->setText(QString::fromUtf8(page));
    QWidget* button = Find(*window, "按钮2");
    test::Mouse(QTest::MouseClick, button, Qt::LeftButton, button->rect().center());
  }
  void ClickRow(int row) {
    const QPoint at = List()->visualRect(List()->model()->index(row, 1)).center();
    test::Mouse(QTest::MouseClick, List()->viewport(), Qt::LeftButton, at);
  }
  void Save() { Find<QAction>(*window, "下载")->trigger(); }

  [[nodiscard]] fs::path Desktop() const { return home.Path() / "Desktop"; }
  [[nodiscard]] static std::string LibraryFile() { return library::DefaultLibraryFile(); }
  [[nodiscard]] std::string SavedPath() const {
    return (Desktop() / (Md5Hex(ToBytes(Png())) + ".png")).string();
  }
  static Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

  // The mark of every row: its tooltip, empty when unmarked, and whether it has an icon.
  [[nodiscard]] std::vector<std::string> Marks() const {
    std::vector<std::string> marks;
    for (int row = 0; row < List()->rowCount(); ++row) {
      const QTableWidgetItem* item = List()->item(row, kNumberColumn);
      const bool icon = !item->data(Qt::DecorationRole).isNull();
      const std::string tip = item->data(Qt::ToolTipRole).toString().toStdString();
      marks.push_back(icon ? tip : (tip.empty() ? "" : "tooltip without icon"));
    }
    return marks;
  }
  // Every cell as the handlers read it and as it shows, the site's port left out.
  [[nodiscard]] std::vector<std::string> Cells() const {
    std::vector<std::string> cells;
    const auto portless = [this](std::string text) {
      for (std::size_t at; (at = text.find(site.Host())) != std::string::npos;) {
        text.replace(at, site.Host().size(), "site");
      }
      return text;
    };
    for (int row = 0; row < List()->rowCount(); ++row) {
      for (int column = 0; column < List()->columnCount(); ++column) {
        cells.push_back(portless(window->CellText(row, column)));
        const QTableWidgetItem* item = List()->item(row, column);
        cells.push_back(item ? portless(item->text().toStdString()) : "-");
      }
    }
    return cells;
  }

  const bool off;
  NoLibrary noLibrary{off};
  test::ScratchHome home;
  LocalSite site;
  std::optional<MainWindow> window;
};

// Records the picture file `path` for the material `number` of the running local site.
void Seed(const std::string& number, const std::string& path) {
  std::ofstream(path, std::ios::binary) << number;
  library::Opened opened = library::Library::Open(Scene::LibraryFile());
  ASSERT_TRUE(opened.library) << opened.unavailable;
  library::Record record;
  record.md5 = Md5Hex(Scene::ToBytes(number));
  record.bytes = static_cast<std::int64_t>(number.size());
  record.format = "png";
  record.path = path;
  record.material = SiteAddress("/sucai/" + number + ".html");
  record.saved = std::chrono::system_clock::now();
  ASSERT_TRUE(opened.library->Add(record).ok());
}

std::vector<library::Record> Records() {
  library::Opened opened = library::Library::Open(Scene::LibraryFile());
  EXPECT_TRUE(opened.library) << opened.unavailable;
  return opened.library ? opened.library->All().value : std::vector<library::Record>{};
}

TEST(WindowLibrary, DownloadRecordsThePictureWithItsRowAndMarksTheRow) {
  Scene scene;
  scene.Search();
  scene.ClickRow(1);
  const auto before = std::chrono::system_clock::now();
  scene.Save();
  ASSERT_TRUE(fs::exists(scene.SavedPath()));
  const std::vector<library::Record> records = Records();
  ASSERT_EQ(records.size(), 1u);
  const library::Record& record = records[0];
  const Bytes png = Scene::ToBytes(Png());
  EXPECT_EQ(record.md5, Md5Hex(png));
  EXPECT_EQ(record.bytes, static_cast<std::int64_t>(png.size()));
  EXPECT_EQ(record.format, "png");
  EXPECT_EQ(record.width, 160);
  EXPECT_EQ(record.height, 120);
  EXPECT_EQ(record.path, scene.SavedPath());
  EXPECT_EQ(record.material, scene.site.Address("/sucai/1002.html"));
  EXPECT_EQ(record.title, "星星");
  EXPECT_EQ(record.keyword, "abc");
  EXPECT_EQ(record.category, "element");
  EXPECT_EQ(record.host, scene.site.Host());
  EXPECT_EQ(record.picture, scene.site.Address("/img/1002.png"));
  EXPECT_GE(record.saved, before - std::chrono::seconds(1));
  EXPECT_LE(record.saved, std::chrono::system_clock::now());
  EXPECT_EQ(record.state, library::State::kPresent);
  // The save's own status, untouched, and the row marked at once.
  EXPECT_EQ(scene.Status(), "已保存到 " + scene.SavedPath());
  EXPECT_EQ(scene.Marks(), (std::vector<std::string>{"", scene.SavedPath(), ""}));
}

TEST(WindowLibrary, RowsWhoseFileIsThereAreMarkedBesideUnchangedTexts) {
  test::ScratchHome seeding;
  const std::string saved1001 = (seeding.Path() / "a 1001.png").string();
  const std::string saved1003 = (seeding.Path() / "1003.png").string();
  std::vector<std::string> plainCells;
  std::vector<std::string> plainTargets;
  {
    Scene plain(true);
    plain.Search();
    plainCells = plain.Cells();
    plainTargets = plain.site.Targets();
  }
  Scene scene(false, seeding.Path() / "data");
  Seed("1001", saved1001);
  Seed("1003", saved1003);
  fs::remove(saved1003);
  scene.Search();
  EXPECT_EQ(scene.Marks(), (std::vector<std::string>{saved1001, "", ""}));
  EXPECT_EQ(scene.Cells(), plainCells);
  EXPECT_EQ(scene.site.Targets(), plainTargets);
  // A left click on the marked row tells where its picture is, after the preview's status.
  scene.ClickRow(0);
  EXPECT_EQ(scene.Status().find("第 1 行「花朵」 · 160×120"), 0u) << scene.Status();
  EXPECT_NE(scene.Status().find("已下载 " + saved1001), std::string::npos) << scene.Status();
  scene.ClickRow(1);
  EXPECT_EQ(scene.Status().find("已下载"), std::string::npos) << scene.Status();
  // 下载 of the third row marks it again, with the new file.
  scene.ClickRow(2);
  scene.Save();
  EXPECT_EQ(scene.Marks(), (std::vector<std::string>{saved1001, "", scene.SavedPath()}));
  // A page jump to a page that lists them the other way round marks its own rows.
  scene.site.Serve(kPageTwo, Gbk("<img src=\"/c.png\" alt=\"月亮\" title=\"月亮\" />\n"
                                 "<span onclick=\"page(7,1003)\">透明PNG</span>\n"
                                 "<img src=\"/a.png\" alt=\"花朵\" title=\"花朵\" />\n"
                                 "<span onclick=\"page(7,1001)\">透明PNG</span>\n"));
  scene.JumpToPage("2");
  EXPECT_EQ(scene.Marks(), (std::vector<std::string>{scene.SavedPath(), saved1001}));
}

// A record that another writer added while the list was shown marks its row once 下载全部 ends.
// 下载全部 records what it saves, copies what the library holds intact instead of fetching it, and
// marks the rows once it ends.
TEST(WindowLibrary, DownloadAllRecordsCopiesFromTheLibraryAndMarksAtItsEnd) {
  test::ScratchHome seeding;
  const std::string saved = (seeding.Path() / "1002.png").string();
  Scene scene(false, seeding.Path() / "data");
  scene.Search();
  Seed("1002", saved);
  EXPECT_EQ(scene.Marks(), (std::vector<std::string>{"", "", ""}));
  auto* batch = scene.window->findChild<BatchDownload*>();
  ASSERT_NE(batch, nullptr);
  QSignalSpy ended(batch, &BatchDownload::Ended);
  const std::size_t before = scene.site.Targets().size();
  Find<QAction>(*scene.window, "下载全部")->trigger();
  ASSERT_TRUE(ended.count() > 0 || ended.wait(60'000)) << scene.Status();
  const fs::path folder = scene.Desktop() / "abc 元素";
  const std::string copy = (folder / (Md5Hex(Scene::ToBytes("1002")) + ".png")).string();
  const std::string picture = (folder / (Md5Hex(Scene::ToBytes(Png())) + ".png")).string();
  EXPECT_EQ(test::FileContents(copy), "1002");
  const std::vector<std::string> targets = scene.site.Targets();
  for (std::size_t i = before; i < targets.size(); ++i) {
    EXPECT_EQ(targets[i].find("1002"), std::string::npos) << targets[i];
  }
  std::set<std::string> recorded;
  for (const library::Record& record : Records()) recorded.insert(record.path);
  EXPECT_EQ(recorded, (std::set<std::string>{saved, copy, picture}));
  // The rows of 1001 and 1003 hold one picture at one path: its record is that of the material
  // whose job wrote the file, whichever that was.
  // 1002's latest record is the copy just made.
  const std::vector<std::string> marks = scene.Marks();
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[1], copy);
  EXPECT_EQ((std::multiset<std::string>{marks[0], marks[2]}),
            (std::multiset<std::string>{"", picture}));
  const std::string report = Find<StatusLine>(*scene.window, "状态栏1")->Report().toStdString();
  EXPECT_NE(report.find("从图库复制 1"), std::string::npos) << report;
}

TEST(WindowLibrary, TurnedOffItMakesNoFileAndNoMarks) {
  // The same saves with the library on and off: only the switch keeps the file away.
  for (const bool off : {false, true}) {
    Scene scene(off);
    scene.Search();
    scene.ClickRow(0);
    scene.Save();
    EXPECT_TRUE(fs::exists(scene.SavedPath()));
    EXPECT_EQ(fs::exists(Scene::LibraryFile()), !off);
    EXPECT_EQ(fs::exists(fs::path(Scene::LibraryFile()).parent_path()), !off);
  }
  test::ScratchHome seeding;
  const std::string saved = (seeding.Path() / "1001.png").string();
  Scene scene(true, seeding.Path() / "data");
  Seed("1001", saved);
  scene.Search();
  EXPECT_EQ(scene.Marks(), (std::vector<std::string>{"", "", ""}));
  scene.ClickRow(0);
  scene.Save();
  EXPECT_EQ(Records().size(), 1u);
}

TEST(WindowLibrary, ABrokenLibraryIsMovedAsideAndToldOnceAndSavesGoOn) {
  test::ScratchHome seeding;
  const fs::path data = seeding.Path() / "data";
  fs::create_directories(data / "tuxia");
  std::ofstream(data / "tuxia" / "library.sqlite3") << "not a database at all";
  Scene scene(false, data);
  const std::string told = scene.Status();
  EXPECT_NE(told.find("library.sqlite3.broken-"), std::string::npos) << told;
  std::vector<fs::path> aside;
  for (const fs::path& entry : test::FolderEntries(data / "tuxia")) {
    if (entry.filename().string().starts_with("library.sqlite3.broken-")) aside.push_back(entry);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::FileContents(aside[0]), "not a database at all");
  scene.Search();
  scene.ClickRow(0);
  scene.Save();
  EXPECT_EQ(scene.Status(), "已保存到 " + scene.SavedPath());
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].path, scene.SavedPath());
}

// A data folder in which no one may make the library's folder: one of its own made read-only,
// or, for root, who writes anywhere, /proc's folder of the process.
fs::path ReadOnlyDataFolder(const fs::path& home) {
  if (geteuid() == 0) return "/proc/self";
  const fs::path folder = home / "read-only";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0555));
  return folder;
}

TEST(WindowLibrary, AReadOnlyDataFolderSavesAndSaysOnceThatTheRecordIsMissing) {
  test::ScratchHome seeding;
  Scene scene(false, ReadOnlyDataFolder(seeding.Path()));
  EXPECT_NE(scene.Status().find("图库不可用"), std::string::npos) << scene.Status();
  scene.Search();
  scene.ClickRow(0);
  scene.Save();
  EXPECT_TRUE(fs::exists(scene.SavedPath()));
  const std::string saved = "已保存到 " + scene.SavedPath();
  EXPECT_EQ(scene.Status().find(saved + "；图库没有记下这张图片："), 0u) << scene.Status();
  scene.Save();
  EXPECT_EQ(scene.Status(), "桌面上已有同一张图片：" + scene.SavedPath());
}

}  // namespace
}  // namespace tuxia
