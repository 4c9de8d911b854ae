// The status line of the real window with the program's own handlers against a local site: one
// row per thing it tells, each with the requests that the action made, which the status line
// leaves exactly as they were. Pictures of some of these windows go to the build folder.
#include "app/status_line.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program.h"
#include "browse/search.h"
#include "gui_support.h"
#include "local_servers.h"
#include "preview/local_site.h"
#include "preview/save.h"
#include "support/scratch_home.h"
#include "text/codepage.h"
#include "window/byte_size.h"

namespace tuxia {
namespace {

namespace fs = std::filesystem;
using test::Find;
using Targets = std::vector<std::string>;

// The search request for the keyword "abc", percent-encoded, which Search() types into 编辑框1.
const std::string kSearch =
    "/index.php?m=search&a=pinYin&keyword=%61%62%63&stype=5&drawingz=undefined";
// The listing page named after the token "TOK" that ServeMaterials' search answer carries in
// "res".
const std::string kListing = "/image/TOK.html";
const std::string kMaterial = "/sucai/1001.html";
// The material page's alternate page, and the picture that page points at.
const std::string kAlternate = "/m/1001.html";
const std::string kImage = "/img/1001.png";

// Two materials, 花朵 (1001) and 星星 (1002), as the site lists them.
const std::string kElementPage =
    Gbk("<img src=\"/a.png\" alt=\"花朵\" title=\"花朵免抠\" />\n"
        "<span onclick=\"page(7,1001)\">透明PNG</span>\n"
        "<img src=\"/b.png\" alt=\"星星\" title=\"星星免抠\" />\n"
        "<span onclick=\"page(7,1002)\">透明PNG</span>\n");

// A 160 x 120 picture as a PNG file: a green disc on light blue.
std::string Png() {
  // A 160 x 120 image, so the status line's "160×120" can be checked against it.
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

// The window as the program makes it, a local site and a home folder of its own.
struct Scene {
  // The token is cleared first, so no token left by an earlier case leaks in. "a page jump before
  // any search" depends on this.
  Scene() {
    SearchToken().clear();
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  [[nodiscard]] std::string Status() const {
    return Find<StatusLine>(window, "状态栏1")->Text().toStdString();
  }
  void Click(const char* control) {
    QWidget* target = Find(window, control);
    // Clicks the control's centre through the mouse helper, so the window's own event handling
    // runs.
    test::Mouse(QTest::MouseClick, target, Qt::LeftButton, target->rect().center());
  }
  void Type(const char* box, const char* text) {
    // setText replaces whatever the box held, unlike key clicks, which would append.
    Find<QLineEdit>(window, box)->setText(QString::fromUtf8(text));
  }
  QTableWidget* List() { return Find<QTableWidget>(window, "超级列表框1"); }
  void ClickRow(int row) {
    // The centre of the row's column 1 cell, a point inside the row that is clicked.
    const QPoint at = List()->visualRect(List()->model()->index(row, 1)).center();
    test::Mouse(QTest::MouseClick, List()->viewport(), Qt::LeftButton, at);
  }
  void ClickBesideRows() {
    // A point 20 pixels above the viewport's bottom, below the two rows a two-material listing
    // fills.
    test::Mouse(QTest::MouseClick, List()->viewport(), Qt::LeftButton,
                {100, List()->viewport()->height() - 20});
  }
  // Triggers the action named 下载 directly, without opening the context menu.
  void Save() { Find<QAction>(window, "下载")->trigger(); }
  [[nodiscard]] fs::path Desktop() const { return home.Path() / "Desktop"; }

  // The site's answers for a search of "abc" that lists two materials, the first one's pages
  // and its picture.
  void ServeMaterials(const std::string& picture) {
    site.Serve(kSearch, R"({"status":1,"res":"TOK","uid":"0"})");
    site.Serve(kListing, kElementPage);
    // Absolute addresses from site.Address, so the program follows them back to this same local
    // site.
    site.Serve(kMaterial, "<link rel=\"alternate\" href=\"" + site.Address(kAlternate) +
                              "\" /><meta name=\"m\" />");
    site.Serve(kAlternate,
               "<div class=\"m-pic\"><img src=\"" + site.Address(kImage) + "\" /></div>");
    site.Serve(kImage, picture);
  }
  void Search() {
    Type("编辑框1", "abc");
    Click("按钮1");
  }
  // A search, then a click on the first row.
  void Preview() {
    Search();
    ClickRow(0);
  }

  test::ScratchHome home;
  LocalSite site;
  // Declared after home and site, so the window is built after them and destroyed before them.
  MainWindow window{test::kSiteAddress, ProgramHandlers()};
};

struct Case {
  const char* what;
  std::function<void(Scene&)> act;
  // A function rather than text, so the expected status can include paths under this scene's home
  // folder.
  std::function<std::string(Scene&)> status;
  // The exact request paths the site received, in order. A case also fails on any extra or missing
  // request.
  Targets targets;
  const char* picture = nullptr;  // saved under the build folder when named
};

// Wraps fixed expected text in the form Case.status takes.
std::function<std::string(Scene&)> Is(std::string text) {
  return [text](Scene&) { return text; };
}

void Check(const Case& c) {
  SCOPED_TRACE(c.what);
  // A fresh Scene per case gives each its own site, home folder and window. No state is carried
  // from case to case, apart from what the scene constructor resets.
  Scene scene;
  c.act(scene);
  EXPECT_EQ(scene.Status(), c.status(scene));
  EXPECT_EQ(scene.site.Targets(), c.targets);
  if (c.picture) {
    // TUXIA_BUILD_DIR is a string literal joined at compile time with "/".
    const QString file = QStringLiteral(TUXIA_BUILD_DIR "/") + QString::fromUtf8(c.picture);
    EXPECT_TRUE(scene.window.grab().save(file, "PNG"));
  }
}

const Targets kSearched = {kSearch, kListing};
const Targets kPreviewed = {kSearch, kListing, kMaterial, kAlternate, kImage};

// With two materials served, the first case counts "2 条" on page 1 of the default kind 元素.
TEST(StatusLine, AfterASearchOrAPageJump) {
  const Case cases[] = {
      {"rows found",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Search();
       },
       Is("元素 · 第 1 页 · 2 条"), kSearched},
      {"the site cannot be reached",
       [](Scene& s) {
         test::RefusingPort refusing;
         // The site host is pointed at a port that refuses, so the local site gets no request and
         // the targets are empty.
         SetSiteHost("127.0.0.1:" + std::to_string(refusing.port()));
         s.Search();
       },
       Is("搜索失败：711 发送请求失败!"),
       {},
       "status-search-failed.png"},
      {"the search answers 500",
       [](Scene& s) {
         // The targets show that a listing with an empty token, "/image/.html", is still requested
         // after the 500. Yet the status line reports the search failure.
         s.site.Serve(kSearch, "oops", 500);
         s.Search();
       },
       Is("搜索失败：服务器回答 500 Internal Server Error"),
       {kSearch, "/image/.html"}},
      {"no token in the answer",
       [](Scene& s) {
         s.site.Serve(kSearch, "{}");
         s.Search();
       },
       Is("搜索失败：站点的回答里没有搜索标记"),
       {kSearch, "/image/.html"}},
      {"the listing page is missing",
       [](Scene& s) {
         // kListing is not served, so the status reports the 404 Not Found the local site answers
         // with.
         s.site.Serve(kSearch, R"({"res":"TOK","uid":"0"})");
         s.Search();
       },
       Is("列表页读取失败：服务器回答 404 Not Found"), kSearched},
      {"a listing page without materials",
       [](Scene& s) {
         s.site.Serve(kSearch, R"({"res":"TOK","uid":"0"})");
         s.site.Serve(kListing, "<html><body>nothing</body></html>");
         s.Search();
       },
       Is("元素 · 第 1 页 · 没有素材"), kSearched, "status-empty.png"},
      {"page 2 of 背景",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Search();
         // The 背景 page 2 path carries the token TOK and ends in the page number. 单选框2 picks 背景,
         // and 编辑框2 supplies the page.
         s.site.Serve("/beijing/TOK-0-default-0-8-0-0-0-0-2/",
                      Gbk("<img src=\"/a.jpg\" title=\"蓝天背景图片素材\" width=\"100%\" />"));
         s.Click("单选框2");
         s.Type("编辑框2", "2");
         s.Click("按钮2");
       },
       Is("背景 · 第 2 页 · 1 条"),
       {kSearch, kListing, "/beijing/TOK-0-default-0-8-0-0-0-0-2/"}},
      {"a page jump before any search",
       [](Scene& s) {
         // With the token cleared, the page jump still requests a path with nothing between the
         // dashes where the token goes. The status then asks for a search first.
         s.Type("编辑框2", "3");
         s.Click("按钮2");
       },
       Is("没有搜索标记：请先搜索"),
       {"/sucai/0-default-0-0--0-3"}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(StatusLine, AfterARowClick) {
  const std::string png = Png();
  const Case cases[] = {
      {"the picture is shown",
       [&png](Scene& s) {
         s.ServeMaterials(png);
         s.Preview();
       },
       Is("第 1 行「花朵」 · 160×120 · " + ByteSizeText(static_cast<std::int64_t>(png.size()))),
       kPreviewed, "status-picture.png"},
      {"the image server answers 404",
       [](Scene& s) {
         s.ServeMaterials("gone");
         // This replaces the kImage answer ServeMaterials gave, so the image server now answers
         // 404.
         s.site.Serve(kImage, "<h1>gone</h1>", 404);
         s.Preview();
       },
       Is("第 1 行「花朵」：图片服务器回答 404"), kPreviewed},
      {"bytes that are no picture",
       [](Scene& s) {
         // "hello" is served as the picture: five bytes that do not decode, hence "5 字节".
         s.ServeMaterials("hello");
         s.Preview();
       },
       Is("第 1 行「花朵」：不是图片（5 字节）"), kPreviewed},
      {"the material page answers 500",
       [](Scene& s) {
         s.ServeMaterials(Png());
         // Replacing the material page's answer with a 500 stops the requests after kMaterial.
         s.site.Serve(kMaterial, "oops", 500);
         s.Preview();
       },
       Is("第 1 行「花朵」：素材页读取失败：服务器回答 500 Internal Server Error"),
       {kSearch, kListing, kMaterial}},
      {"a material page without a picture address",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.site.Serve(kMaterial, "<html></html>");
         s.Preview();
       },
       Is("第 1 行「花朵」：素材页里没有图片地址"),
       {kSearch, kListing, kMaterial}},
      {"the image server does not answer",
       [](Scene& s) {
         s.ServeMaterials(Png());
         test::RefusingPort refusing;
         // The alternate page points the picture at the refusing port, which stays open while
         // Preview runs. The local site's requests therefore stop at kAlternate.
         s.site.Serve(kAlternate, "<div class=\"m-pic\"><img src=\"http://127.0.0.1:" +
                                      std::to_string(refusing.port()) + "/a.png\" /></div>");
         s.Preview();
       },
       Is("第 1 行「花朵」：图片下载失败，服务器没有回答"),
       {kSearch, kListing, kMaterial, kAlternate}},
      {"a row of 艺术字",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Search();
         // 单选框3 switches the kind to 艺术字. A row click there makes no request beyond the search's
         // own two.
         s.Click("单选框3");
         s.ClickRow(1);
       },
       Is("艺术字没有预览"), kSearched},
      {"a click beside the rows",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Preview();
         // Clicking below the rows clears the selection, and with it the shown picture.
         s.ClickBesideRows();
       },
       Is("没有选中的行，图片已清空"), kPreviewed},
  };
  for (const Case& c : cases) Check(c);
}

// The saved file's full path.
std::string SavedPath(const Scene& s) {
  const std::string png = Png();
  // Png() is drawn again here, so this path names the served picture only if Png() gives the same
  // bytes on each call. The name is the MD5 hex of those bytes plus ".png".
  return (s.Desktop() / (Md5Hex(Bytes(png.begin(), png.end())) + ".png")).string();
}

TEST(StatusLine, AfterDownload) {
  const Case cases[] = {
      {"saved",
       [](Scene& s) {
         // The scratch home has no Desktop until it is made here. "the desktop folder is missing"
         // leaves it out on purpose.
         fs::create_directory(s.Desktop());
         s.ServeMaterials(Png());
         s.Preview();
         s.Save();
         EXPECT_TRUE(fs::exists(SavedPath(s)));
       },
       [](Scene& s) { return "已保存到 " + SavedPath(s); }, kPreviewed, "status-saved.png"},
      {"saved again",
       [](Scene& s) {
         fs::create_directory(s.Desktop());
         s.ServeMaterials(Png());
         s.Preview();
         s.Save();
         // The second save finds its own earlier file, identical in bytes, and reports that
         // instead of saving again.
         s.Save();
       },
       [](Scene& s) { return "桌面上已有同一张图片：" + SavedPath(s); }, kPreviewed},
      {"no picture shown", [](Scene& s) { s.Save(); }, Is("没有保存：没有显示图片"), {}},
      {"a picture that cannot be decoded",
       [](Scene& s) {
         s.ServeMaterials("hello");
         s.Preview();
         s.Save();
       },
       Is("没有保存：图片无法解码"), kPreviewed},
      {"the desktop folder is missing",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Preview();
         s.Save();
       },
       [](Scene& s) { return "没有保存：桌面文件夹不存在（" + s.Desktop().string() + "）"; },
       kPreviewed},
      {"the desktop is not a folder",
       [](Scene& s) {
         // Desktop exists as a regular file, so the save reports it as not writable rather than
         // missing.
         std::ofstream(s.Desktop()) << "a file";
         s.ServeMaterials(Png());
         s.Preview();
         s.Save();
       },
       [](Scene& s) { return "没有保存：桌面文件夹不可写（" + s.Desktop().string() + "）"; },
       kPreviewed},
  };
  for (const Case& c : cases) Check(c);
}

// What 下载 found on the desktop under the picture's name, and the picture's bytes in that file
// afterwards whatever it held before.
TEST(StatusLine, AfterDownloadOverWhatTheDesktopHeld) {
  const std::string png = Png();
  std::string edited = png;
  // Flipping the lowest bit of the middle byte keeps the size but changes the bytes. The replace
  // message must therefore come from comparing contents, not sizes.
  edited[edited.size() / 2] ^= 0x01;
  const struct {
    const char* what;
    std::optional<std::string> held;  // the file of that name before the save
    const char* status;               // followed by the file's path
  } cases[] = {
      {"no file of that name", std::nullopt, "已保存到 "},
      {"the same picture", png, "桌面上已有同一张图片："},
      {"other bytes", std::string("edited by hand"), "已替换桌面上的同名文件："},
      {"other bytes of the same size", edited, "已替换桌面上的同名文件："},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    fs::create_directory(s.Desktop());
    const fs::path saved = SavedPath(s);
    // The file of that name is written before the save, when a case names one.
    if (c.held) std::ofstream(saved, std::ios::binary) << *c.held;
    s.ServeMaterials(png);
    s.Preview();
    s.Save();
    EXPECT_EQ(s.Status(), c.status + saved.string());
    // In every case exactly one file is left on the desktop, holding the served picture.
    EXPECT_EQ(test::FolderEntries(s.Desktop()), std::vector{saved});
    EXPECT_EQ(test::FileContents(saved), png);
  }
}

TEST(StatusLine, SaysWhoseThePictureIsWhenAnotherRowIsHighlighted) {
  const Case cases[] = {
      {"another row of the same list",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Preview();
         s.List()->setFocus();
         // Key_Down moves the highlight to row 2 without loading it. The status says the shown
         // picture is still row 1's.
         QTest::keyClick(s.List(), Qt::Key_Down);
       },
       Is("显示的图片属于第 1 行「花朵」；下载 保存的是这张图片"), kPreviewed},
      {"back on the picture's row",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Preview();
         s.List()->setFocus();
         QTest::keyClick(s.List(), Qt::Key_Down);
         // Moving back to the picture's row restores the picture's own description.
         QTest::keyClick(s.List(), Qt::Key_Up);
       },
       Is("第 1 行「花朵」 · 160×120 · " + ByteSizeText(static_cast<std::int64_t>(Png().size()))),
       kPreviewed},
      {"a row of a later search",
       [](Scene& s) {
         s.ServeMaterials(Png());
         s.Preview();
         // The second search makes only its own two requests. selectRow then highlights a row of
         // the new list, whose picture was never loaded.
         s.Search();
         s.List()->setFocus();
         s.List()->selectRow(0);
       },
       Is("显示的图片来自之前的列表；下载 保存的是这张图片"),
       {kSearch, kListing, kMaterial, kAlternate, kImage, kSearch, kListing}},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace tuxia
