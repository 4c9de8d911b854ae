// The program's bindings: every event runs the handler of its layer, the created event skins the
// application with the carried engine, and the exit routine releases what start-up made.
#include "app/program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/search.h"
#include "gui_support.h"
#include "module/skin.h"
#include "preview/local_site.h"
#include "support/scratch_home.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

// A picture that decodes, as the site serves it.
std::string PngPicture() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// An element listing page with one material.
std::string ElementListing(const char* title, const std::string& id) {
  return Gbk(std::string("<img src=\"/a.png\" alt=\"") + title + "\" title=\"" + title +
             "\" />\n<span onclick=\"page(7," + id + ")\">透明PNG</span>\n");
}

// Watches for the popup menu while it lives: counts how often it opens, and clicks its first item
// or closes it unchosen.
class MenuWatcher {
 public:
  explicit MenuWatcher(bool choose) {
    QObject::connect(&timer_, &QTimer::timeout, [this, choose] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup || !popup->isVisible()) return;
      ++opened;
      if (choose) {
        QTest::mouseClick(popup, Qt::LeftButton, {},
                          popup->actionGeometry(popup->actions().front()).center());
      }
      if (popup->isVisible()) popup->close();  // never leave the test waiting on the menu
    });
    timer_.start(10);
  }

  int opened = 0;

 private:
  QTimer timer_;
};

// The window as the program binds it, driven against a local site: each control's event shows
// the effect of its own handler.
TEST(Program, EachControlRunsItsHandler) {
  LocalSite site;
  test::ScratchHome home;
  home.NameDesktop("$HOME/Desktop");
  std::filesystem::create_directories(home.Path() / "Desktop");
  SearchToken().clear();
  const std::string picture = PngPicture();
  site.Serve("/index.php?m=search&a=pinYin&keyword=%61&stype=5&drawingz=undefined",
             R"({"status":1,"res":"T1","uid":"0","msg":"ok"})");
  site.Serve("/image/T1.html", ElementListing("花朵", "1001"));
  site.Serve("/sucai/0-default-0-0-T1-0-2", ElementListing("星星", "1002"));
  site.Serve("/sucai/1002.html", "<link rel=\"alternate\" href=\"" +
                                     site.Address("/m/sucai/1002.html") +
                                     "\" /><meta name=\"mobile-agent\" />");
  site.Serve("/m/sucai/1002.html",
             "<div class=\"m-pic\"><img src=\"" + site.Address("/img/1002.png") + "\" /></div>");
  site.Serve("/img/1002.png", picture);

  MainWindow window(site.Address("/"), ProgramHandlers());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* list = test::Find<QTableWidget>(window, "超级列表框1");
  const auto click = [](QWidget* target, Qt::MouseButton button, QPoint at) {
    test::Mouse(QTest::MouseClick, target, button, at);
  };

  QTest::keyClicks(test::Find<QLineEdit>(window, "编辑框1"), QStringLiteral("a"));
  click(test::Find(window, "按钮1"), Qt::LeftButton, {10, 10});
  ASSERT_EQ(list->rowCount(), 1) << "the search fills the list";
  EXPECT_EQ(window.CellText(0, kTitleColumn), Gbk("花朵"));

  QTest::keyClicks(test::Find<QLineEdit>(window, "编辑框2"), QStringLiteral("2"));
  click(test::Find(window, "按钮2"), Qt::LeftButton, {10, 10});
  ASSERT_EQ(list->rowCount(), 1) << "the page jump fills the list";
  EXPECT_EQ(window.CellText(0, kTitleColumn), Gbk("星星"));

  const QPoint onRow = list->visualRect(list->model()->index(0, 1)).center();
  click(list->viewport(), Qt::LeftButton, onRow);
  EXPECT_EQ(window.PictureBytes(), Bytes(picture.begin(), picture.end()))
      << "the preview shows the picture";

  {
    MenuWatcher menu(true);
    click(list->viewport(), Qt::RightButton, onRow);
    EXPECT_EQ(menu.opened, 1) << "a right click on the list opens the menu";
  }
  const std::string digest =
      QCryptographicHash::hash(QByteArray::fromStdString(picture), QCryptographicHash::Md5)
          .toHex()
          .toStdString();
  const std::filesystem::path saved = home.Path() / "Desktop" / (digest + ".png");
  EXPECT_EQ(test::FolderEntries(home.Path() / "Desktop"), std::vector{saved})
      << "the context menu's 下载 saves the picture";
  EXPECT_EQ(test::FileContents(saved), picture);

  test::AddressCatcher catcher;
  MenuWatcher menu(false);
  test::Mouse(QTest::MousePress, test::Find(window, "标签1"), Qt::LeftButton, {8, 28});
  EXPECT_EQ(menu.opened, 0);
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QString::fromStdString(site.Address("/")))})
      << "the label opens the site";
}

TEST(Program, WithoutTheEngineLoadedTheWindowStaysUnskinned) {
  const QPalette before = QApplication::palette();
  const StartupSteps steps = ProgramSteps();
  steps.skinStartupFirstHalf();
  MainWindow window(test::kSiteAddress, ProgramHandlers());
  EXPECT_EQ(QApplication::palette(), before);
  ExitRoutine();
}

TEST(Program, TheCreatedWindowIsSkinnedByTheCarriedEngine) {
  const QPalette before = QApplication::palette();
  const StartupSteps steps = ProgramSteps();
  steps.skinStartupFirstHalf();
  steps.skinStartupSecondHalf();
  MainWindow window(test::kSiteAddress, ProgramHandlers());
  EXPECT_NE(QApplication::palette(), before);

  // The picture of the skinned window, for anyone to look at: the carried skin's blue-grey
  // window (#4A5D70) and its blue buttons (#2F7FC8) show.
  window.ShowStatus("元素 · 第 1 页 · 48 条");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage image = window.grab().toImage();
  ASSERT_TRUE(image.save(QStringLiteral(TUXIA_SKINNED_WINDOW_PNG), "PNG"));
  EXPECT_EQ(image.pixelColor(300, 540), QColor(0x4A, 0x5D, 0x70));
  const QPoint buttonFace = test::Find(window, "按钮1")->geometry().center() + QPoint(0, 10);
  // The style shades the button face a little; its hue stays the skin's blue.
  EXPECT_NEAR(image.pixelColor(buttonFace).hue(), QColor(0x2F, 0x7F, 0xC8).hue(), 4);
  // The status line writes in the skin's text colour.
  const QColor text = QApplication::palette().color(QPalette::WindowText);
  bool written = false;
  for (int x = 8; x < 200; ++x) {
    for (int y = 514; y < image.height(); ++y) written = written || image.pixelColor(x, y) == text;
  }
  EXPECT_TRUE(written);
  ExitRoutine();
  QApplication::setPalette(before);
}

TEST(Program, ExitRoutineReleasesTheSearchToken) {
  SearchToken() = std::string(1000, 'x');
  ExitRoutine();
  EXPECT_TRUE(SearchToken().empty());
  EXPECT_LT(SearchToken().capacity(), 1000u);
}

}  // namespace
}  // namespace tuxia
