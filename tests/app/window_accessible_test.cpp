// What Qt's accessibility tells of the window: each control's role and a name that says what it
// is, the list as a table of its shown columns only, the picture box's description of what it
// shows, the status line's name following its text.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QProgressBar>
#include <QTableWidget>
#include <string>

#include "app/main_window.h"
#include "app/status_line.h"
#include "gui_support.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

using namespace Qt::StringLiterals;
using test::Find;

// Every test reaches a widget's accessible interface through this lookup. The interface belongs to
// Qt, so the tests never delete what it returns.
QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Encodes a solid blue image of `size` as PNG bytes in memory. SetPictureBytes then gets a real
// file, and its dimensions show up in the description, for example "40 × 30 像素" for {40, 30}. A
// failed save is only an expectation failure, so the bytes are still returned.
Bytes PngOf(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray file;
  QBuffer buffer(&file);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return Bytes(file.begin(), file.end());
}

class WindowAccessibleTest : public ::testing::Test {
 protected:
  // Each test starts with the window shown and exposed, so the accessible interfaces belong to
  // widgets that are on screen.
  void SetUp() override {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Rows as a listing fills them: number, title, and the two addresses in the hidden columns.
  void Fill(int rows) {
    // Numbers come from AppendRow's returned index plus one. After DeleteAllRows, a new Fill
    // therefore starts again at "1".
    for (int i = 0; i < rows; ++i) {
      const int row = window_.AppendRow();
      const std::string n = std::to_string(row + 1);
      window_.SetCellText(row, kNumberColumn, n);
      // The title is set as GBK bytes via Gbk. The accessible names read back later are the
      // Unicode "花朵 n".
      window_.SetCellText(row, kTitleColumn, Gbk("花朵 ") + n);
      window_.SetCellText(row, kPageColumn, "http://example.test/sucai/" + n + ".html");
      window_.SetCellText(row, kLinkColumn, "http://example.test/m/sucai/" + n + ".html");
    }
  }

  QString Description() { return Of(Find(window_, "图片框1"))->text(QAccessible::Description); }

  // Built with an empty handler set: these tests only read what accessibility reports.
  MainWindow window_{test::kSiteAddress, {}};
};

TEST_F(WindowAccessibleTest, EachControlHasItsRoleAndAName) {
  const struct {
    // Each entry checks a role and a name. The name is not the object name: "编辑框1" must be
    // announced as "关键词".
    const char* control;  // object name, none for the window
    QAccessible::Role role;
    const char* name;
  } cases[] = {
      {nullptr, QAccessible::Window, "http://example.test/图匣站素材下载"},
      {"编辑框1", QAccessible::EditableText, "关键词"},
      {"编辑框2", QAccessible::EditableText, "页码"},
      {"超级列表框1", QAccessible::Table, "素材列表"},
      {"图片框1", QAccessible::Graphic, "预览"},
      {"状态栏1", QAccessible::StatusBar, "状态"},
      {"下载全部进度", QAccessible::ProgressBar, "下载全部进度"},
      {"按钮1", QAccessible::Button, "搜索"},
      {"按钮2", QAccessible::Button, "跳页"},
      {"单选框1", QAccessible::RadioButton, "元素"},
      {"单选框2", QAccessible::RadioButton, "背景"},
      {"单选框3", QAccessible::RadioButton, "艺术字"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control ? c.control : "the window");
    // A null control stands for the window itself, whose name joins the site address and the
    // title.
    QObject* object = c.control ? Find<QObject>(window_, c.control) : &window_;
    ASSERT_NE(object, nullptr);
    QAccessibleInterface* control = Of(object);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), c.role);
    EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(c.name));
  }
}

TEST_F(WindowAccessibleTest, TheListIsATableOfItsShownColumnsOnly) {
  Fill(3);
  QAccessibleInterface* table = Of(Find(window_, "超级列表框1"));
  ASSERT_NE(table->tableInterface(), nullptr);
  // Four columns are filled per row, but the table reports only the two shown ones, number and
  // title.
  EXPECT_EQ(table->tableInterface()->columnCount(), 2);
  EXPECT_EQ(table->tableInterface()->rowCount(), 3);
  // The two headers, then two cells a row.
  ASSERT_EQ(table->childCount(), 8);
  QStringList texts;
  // Each child must map back to its own index and to the table as parent. Otherwise navigating
  // between cells would lose its place.
  for (int i = 0; i < table->childCount(); ++i) {
    QAccessibleInterface* child = table->child(i);
    ASSERT_NE(child, nullptr) << i;
    EXPECT_EQ(table->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), table);
    texts.push_back(child->text(QAccessible::Name));
  }
  EXPECT_EQ(texts, QStringList({u"序"_s, u"标题"_s, u"1"_s, u"花朵 1"_s, u"2"_s, u"花朵 2"_s,
                                u"3"_s, u"花朵 3"_s}));
  // Row 1, column 1 is the second row's title, so its header cell is "标题".
  QAccessibleInterface* cell = table->tableInterface()->cellAt(1, 1);
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->tableCellInterface(), nullptr);
  EXPECT_EQ(cell->role(), QAccessible::Cell);
  EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
  EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 1);
  EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
            u"标题"_s);
  // Only columns 0 and 1 are exposed, so asking for column 2 yields no cell.
  EXPECT_EQ(table->tableInterface()->cellAt(0, 2), nullptr);
  // The handlers still read the addresses from the hidden columns.
  EXPECT_EQ(window_.CellText(1, kPageColumn), "http://example.test/sucai/2.html");
  EXPECT_EQ(window_.CellText(2, kLinkColumn), "http://example.test/m/sucai/3.html");

  // After clearing and one new row, the children are 2 headers plus 2 cells. Child 3 is that row's
  // title.
  window_.DeleteAllRows();
  Fill(1);
  EXPECT_EQ(table->childCount(), 4);
  EXPECT_EQ(table->child(3)->text(QAccessible::Name), u"花朵 1"_s);
}

TEST_F(WindowAccessibleTest, ThePictureBoxDescribesWhatItShows) {
  Fill(3);
  // With no picture set yet, the description reports that nothing is shown.
  EXPECT_EQ(Description(), u"没有显示图片"_s);
  // The selected row, row 1, supplies "第 2 行" and the title "花朵 2" to the description.
  Find<QTableWidget>(window_, "超级列表框1")->selectRow(1);
  window_.SetPictureBytes(PngOf({40, 30}));
  EXPECT_EQ(Description(), u"第 2 行「花朵 2」的图片，40 × 30 像素"_s);
  window_.DeleteAllRows();
  // The picture outlives the rows it came from, so the description stops naming a row.
  EXPECT_EQ(Description(), u"之前列表的图片，40 × 30 像素"_s);
  // Bytes that do not decode as an image and empty bytes both leave no picture to describe.
  window_.SetPictureBytes(Bytes{'n', 'o', 't'});
  EXPECT_EQ(Description(), u"没有显示图片"_s);
  window_.SetPictureBytes({});
  EXPECT_EQ(Description(), u"没有显示图片"_s);
}

// The name carries the line's text, the report while there is one, but not its moving counters.
TEST_F(WindowAccessibleTest, TheStatusLinesNameFollowsItsText) {
  StatusLine& strip = window_.Strip();
  QAccessibleInterface* status = Of(&strip);
  const auto name = [status] { return status->text(QAccessible::Name); };
  window_.ShowStatus("元素 · 第 1 页 · 43 条");
  EXPECT_EQ(name(), u"状态：元素 · 第 1 页 · 43 条"_s);
  strip.ShowReport(u"下载全部完成"_s);
  EXPECT_EQ(name(), u"状态：下载全部完成"_s);
  window_.ShowWaiting("搜索");
  EXPECT_EQ(name(), u"状态：搜索"_s);
  // The counting text changes what the line shows each second, but the name keeps the waiting
  // text.
  strip.SetCountingText(u"搜索 3 秒"_s);
  EXPECT_EQ(strip.Text(), u"搜索 3 秒"_s);
  EXPECT_EQ(name(), u"状态：搜索"_s);

  // The progress bar's value interface reports the same 3 of 42 that ShowProgress was given.
  strip.ShowProgress(u"下载全部 3/42"_s, 3, 42);
  QAccessibleInterface* bar = Of(Find<QProgressBar>(window_, "下载全部进度"));
  ASSERT_NE(bar->valueInterface(), nullptr);
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 3);
  EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 42);
}

}  // namespace
}  // namespace tuxia
