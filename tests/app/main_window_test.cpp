// The window as it starts, and the control operations on its list, edit boxes and radio group.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <climits>
#include <vector>

#include "app/status_line.h"
#include "gui_support.h"
#include "platform/pending_messages.h"
#include "platform/transfer_progress.h"
#include "text/codepage.h"

namespace tuxia {
namespace {

using test::Find;

// Each test gets a fresh window, built with the test site address and an empty handler set, which
// is shown and exposed before the test body runs. Geometry and visibility checks therefore see a
// laid-out window rather than an unpolished one.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QTableWidget* List() { return Find<QTableWidget>(window_, "超级列表框1"); }

  // Every cell of the list, as the operations read it.
  std::vector<std::string> AllCells() {
    std::vector<std::string> cells;
    for (int row = 0; row < List()->rowCount(); ++row) {
      for (int column = 0; column < 4; ++column) cells.push_back(window_.CellText(row, column));
    }
    return cells;
  }

  // Constructed with the fixture before SetUp, so SetUp only has to show it.
  MainWindow window_{test::kSiteAddress, {}};
};

TEST_F(MainWindowTest, WindowIsPlacedSizedAndFramedAsDrawn) {
  // The offscreen platform gives top-level windows a frame of 2 pixels on each side.
  EXPECT_EQ(window_.frameGeometry(), QRect(50, 50, 656, 554));
  EXPECT_EQ(window_.size(), QSize(652, 550));
  EXPECT_EQ(window_.windowTitle(), QString::fromUtf8("http://example.test/图匣站素材下载"));
  // Equal minimum and maximum sizes keep the window from being resized.
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
  const Qt::WindowFlags flags = window_.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window_.findChild<QMenuBar*>(), nullptr);
}

// With no margins the client size is the outer size. With {3, 22, 3, 3} it is 656 - 3 - 3 = 650
// wide and 554 - 22 - 3 = 529 tall.
TEST(ClientSize, IsTheOuterSizeLessTheFrame) {
  EXPECT_EQ(ClientSizeWithin({656, 554}, {}), QSize(656, 554));
  EXPECT_EQ(ClientSizeWithin({656, 554}, {3, 22, 3, 3}), QSize(650, 529));
}

TEST(ClientSize, IsNeverLessTallThanTheMinimum) {
  // The controls' 512 pixels and a status line of 24.
  constexpr int kLowest = 536;
  // Only the height is clamped; the width is always the outer width less the side margins. For
  // example, {1, 17, 1, 2} leaves 554 - 19 = 535, which rises to 536. Openbox's {1, 42, 1, 1}
  // leaves 511, which also rises to 536, while the width stays 656 - 2 = 654.
  const struct {
    const char* frame;
    QMargins margins;
    QSize client;
  } cases[] = {
      {"none", {}, {656, 554}},
      {"the offscreen platform's", {2, 2, 2, 2}, {652, 550}},
      {"one that leaves just the line", {1, 16, 1, 2}, {654, 536}},
      {"one pixel taller", {1, 17, 1, 2}, {654, 536}},
      {"GNOME's title bar of 38 pixels", {0, 38, 0, 0}, {656, 536}},
      {"openbox's title bar of 42 pixels", {1, 42, 1, 1}, {654, 536}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientSizeWithin({656, 554}, c.margins, kLowest), c.client) << c.frame;
  }
}

TEST_F(MainWindowTest, EveryControlStartsAsDrawn) {
  struct Control {
    const char* name;
    const char* kind;
    QRect rect;
    const char* text;
  };
  // Rectangles are relative to the window's client area. Controls without a text property, such as
  // the list and picture box, read an invalid QVariant, whose toString is empty and so matches "".
  const Control controls[] = {
      {"超级列表框1", "QTableWidget", {8, 8, 288, 504}, ""},
      {"图片框1", "tuxia::PictureBox", {304, 8, 336, 424}, ""},
      {"单选框3", "QRadioButton", {344, 384, 72, 24}, "艺术字"},
      {"单选框1", "QRadioButton", {312, 448, 64, 24}, "元素"},
      {"单选框2", "QRadioButton", {312, 480, 56, 32}, "背景"},
      {"编辑框1", "QLineEdit", {392, 440, 112, 32}, ""},
      {"编辑框2", "QLineEdit", {392, 480, 112, 32}, ""},
      {"按钮1", "QPushButton", {528, 440, 72, 32}, "搜索"},
      {"按钮2", "QPushButton", {528, 480, 72, 32}, "跳页"},
      {"标签1", "QLabel", {616, 456, 16, 56}, "图匣站"},
  };
  for (const Control& expected : controls) {
    SCOPED_TRACE(expected.name);
    const QWidget* control = Find(window_, expected.name);
    ASSERT_NE(control, nullptr);
    // inherits compares the Qt meta-object class name, so the namespaced name is what must match.
    EXPECT_TRUE(control->inherits(expected.kind));
    EXPECT_EQ(control->geometry(), expected.rect);
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(expected.text));
  }
  // Exactly one radio button, 单选框1, starts checked.
  EXPECT_EQ(Find<QRadioButton>(window_, "单选框1")->isChecked(), true);
  EXPECT_EQ(Find<QRadioButton>(window_, "单选框2")->isChecked(), false);
  EXPECT_EQ(Find<QRadioButton>(window_, "单选框3")->isChecked(), false);
  EXPECT_EQ(List()->rowCount(), 0);
  // -1 is what SelectedRow reports when no row is selected.
  EXPECT_EQ(window_.SelectedRow(), -1);
  EXPECT_TRUE(window_.PictureBytes().empty());
}

TEST_F(MainWindowTest, StatusLineFillsTheStripBelowTheControlsAndTakesNoFocus) {
  const auto* status = Find<StatusLine>(window_, "状态栏1");
  ASSERT_NE(status, nullptr);
  // The strip starts at y = 512 and its height of 38 is the rest of the 550-pixel client height,
  // across the full width of 652.
  EXPECT_EQ(status->geometry(), QRect(0, 512, 652, 38));
  EXPECT_EQ(status->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(status->Text().isEmpty());
  // Every other direct child must end on row 511 or above, so none overlaps the status strip.
  for (const QWidget* control : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control == status) continue;
    EXPECT_LE(control->geometry().bottom(), 511) << control->objectName().toStdString();
  }
}

TEST(StatusLineHeight, IsOneLineOfItsFontAndAtLeast24Pixels) {
  const struct {
    int pixels;
    bool lineBelow24;
  } cases[] = {{8, true}, {12, true}, {40, false}};
  StatusLine status;
  for (const auto& c : cases) {
    QFont font = status.font();
    font.setPixelSize(c.pixels);
    status.setFont(font);
    const int line = QFontMetrics(font).height();
    // Guards the premise that each font size falls on the expected side of 24 before the hint is
    // checked.
    ASSERT_EQ(line < 24, c.lineBelow24) << c.pixels << " px: " << line;
    EXPECT_EQ(status.minimumSizeHint().height(), std::max(24, line)) << c.pixels << " px";
  }
}

TEST_F(MainWindowTest, SiteLabelShowsAPointingHandAndTheAddress) {
  const QWidget* label = Find(window_, "标签1");
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(label->toolTip(), QString::fromUtf8(test::kSiteAddress));
}

TEST(MainWindowProgress, AGoneWindowHearsNoMoreProgress) {
  {
    MainWindow window(test::kSiteAddress, {});
    window.ShowWaiting("正在搜索…");
  }
  platform::ReportTransferProgress({1, 2});  // would reach the destroyed window
  MainWindow later(test::kSiteAddress, {});
  later.ShowWaiting("正在下载图片…");
  // 2048 and 4096 bytes divided by 1024 give the "2.0 KB / 4.0 KB" appended to the later window's
  // waiting text.
  platform::ReportTransferProgress({2048, 4096});
  EXPECT_EQ(Find<StatusLine>(later, "状态栏1")->Text(),
            QString::fromUtf8("正在下载图片… · 2.0 KB / 4.0 KB"));
}

TEST_F(MainWindowTest, ListIsAReportViewWithTwoVisibleColumns) {
  QTableWidget* list = List();
  const char* headers[] = {"序", "标题", "URL1", "URL2"};
  // Only the first two columns have width and show; the two URL columns exist but are hidden with
  // a width of 0.
  const int widths[] = {50, 200, 0, 0};
  ASSERT_EQ(list->columnCount(), 4);
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(list->horizontalHeaderItem(column)->text(), QString::fromUtf8(headers[column]));
    EXPECT_EQ(list->horizontalHeader()->sectionSize(column), widths[column]);
    EXPECT_EQ(list->isColumnHidden(column), column >= 2);
  }
  EXPECT_TRUE(list->horizontalHeader()->isVisible());
  EXPECT_FALSE(list->verticalHeader()->isVisible());
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(MainWindowTest, HiddenMenuHoldsDownload) {
  const auto* menu = Find<QMenu>(window_, "菜单");
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(menu->title(), QString::fromUtf8("菜单"));
  // The menu holds exactly one action, found by object name, which stays hidden and has no
  // shortcut.
  ASSERT_EQ(menu->actions().size(), 1);
  const QAction* download = menu->actions().front();
  EXPECT_EQ(download->objectName(), QString::fromUtf8("下载"));
  EXPECT_EQ(download->text(), QString::fromUtf8("下载"));
  EXPECT_TRUE(download->isEnabled());
  EXPECT_TRUE(download->shortcut().isEmpty());
}

TEST_F(MainWindowTest, RadioButtonsAreOneGroupWithOneAlwaysChecked) {
  const struct {
    const char* name;
    RadioButton button;
  } radios[] = {{"单选框2", RadioButton::Background},
                {"单选框3", RadioButton::WordArt},
                {"单选框1", RadioButton::Element},
                {"单选框1", RadioButton::Element}};  // clicking the checked one keeps it
  for (const auto& clicked : radios) {
    SCOPED_TRACE(clicked.name);
    QTest::mouseClick(Find<QRadioButton>(window_, clicked.name), Qt::LeftButton);
    for (RadioButton button :
         {RadioButton::Element, RadioButton::Background, RadioButton::WordArt}) {
      // IsChecked returns an int, 1 for the checked button and 0 for the others, after each click.
      EXPECT_EQ(window_.IsChecked(button), button == clicked.button ? 1 : 0);
    }
  }
}

TEST_F(MainWindowTest, RowsAreAppendedFilledReadAndDeleted) {
  // AppendRow returns the index of the new row, counting from 0.
  EXPECT_EQ(window_.AppendRow(), 0);
  EXPECT_EQ(window_.AppendRow(), 1);
  EXPECT_EQ(window_.AppendRow(), 2);
  EXPECT_EQ(AllCells(), std::vector<std::string>(12));

  // Cells are written and read as GBK bytes, while the table item shows the same text decoded to
  // Unicode.
  const std::string title = Gbk("花朵 素材");
  window_.SetCellText(1, kTitleColumn, title);
  window_.SetCellText(1, kNumberColumn, "2");
  EXPECT_EQ(window_.CellText(1, kTitleColumn), title);
  EXPECT_EQ(window_.CellText(1, kNumberColumn), "2");
  EXPECT_EQ(List()->item(1, kTitleColumn)->text(), QString::fromUtf8("花朵 素材"));

  // Bytes that are not GBK (here UTF-8, and a lone lead byte) come back exactly as written.
  for (const std::string& bytes : {std::string("\xE8\x8A\xB1/x.html"), std::string("a\x81")}) {
    window_.SetCellText(2, kPageColumn, bytes);
    EXPECT_EQ(window_.CellText(2, kPageColumn), bytes);
  }
  // An empty string clears the cell and reads back empty.
  window_.SetCellText(1, kTitleColumn, "");
  EXPECT_EQ(window_.CellText(1, kTitleColumn), "");

  window_.DeleteAllRows();
  EXPECT_EQ(List()->rowCount(), 0);
  // Once every row is deleted, a former row reads empty and the next append starts again at row 0.
  EXPECT_EQ(window_.CellText(1, kNumberColumn), "");
  EXPECT_EQ(window_.AppendRow(), 0);
}

TEST_F(MainWindowTest, CellsOutsideTheListChangeNothingAndReadEmpty) {
  window_.AppendRow();
  window_.AppendRow();
  window_.SetCellText(0, kTitleColumn, "kept");
  const std::vector<std::string> before = AllCells();
  const struct {
    int row;
    int column;
  } missing[] = {{-1, 0}, {2, 0}, {INT_MAX, 1}, {0, -1}, {0, 4}, {INT_MIN, INT_MIN}};
  for (const auto& cell : missing) {
    SCOPED_TRACE(testing::Message() << cell.row << "," << cell.column);
    window_.SetCellText(cell.row, cell.column, "x");
    EXPECT_EQ(window_.CellText(cell.row, cell.column), "");
    EXPECT_EQ(AllCells(), before);
    EXPECT_EQ(List()->rowCount(), 2);
  }
}

TEST_F(MainWindowTest, SelectedRowFollowsTheSelection) {
  for (int i = 0; i < 3; ++i) window_.AppendRow();
  EXPECT_EQ(window_.SelectedRow(), -1);
  // Selection is driven on the table directly, and SelectedRow reports it without any signal from
  // the test.
  List()->selectRow(2);
  EXPECT_EQ(window_.SelectedRow(), 2);
  List()->selectRow(0);
  EXPECT_EQ(window_.SelectedRow(), 0);
  List()->clearSelection();
  EXPECT_EQ(window_.SelectedRow(), -1);
}

TEST_F(MainWindowTest, EditTextIsWhatWasTypedInGbk) {
  auto* keyword = Find<QLineEdit>(window_, "编辑框1");
  // Chinese arrives from the input method as committed text.
  QInputMethodEvent typed;
  // Chinese text is committed through an input method event, then plain keys append " abc".
  // EditText returns the whole line as GBK bytes.
  typed.setCommitString(QString::fromUtf8("花朵"));
  QApplication::sendEvent(keyword, &typed);
  QTest::keyClicks(keyword, QStringLiteral(" abc"));
  QTest::keyClicks(Find<QLineEdit>(window_, "编辑框2"), QStringLiteral("12"));
  EXPECT_EQ(window_.EditText(EditBox::Keyword), Gbk("花朵 abc"));
  EXPECT_EQ(window_.EditText(EditBox::PageNumber), "12");
}

TEST_F(MainWindowTest, PendingMessagesAreDispatchedThroughTheHook) {
  bool ran = false;
  // A queued call runs only when events are dispatched, so `ran` turning true shows
  // ProcessPendingMessages dispatched it synchronously.
  QMetaObject::invokeMethod(
      &window_, [&ran] { ran = true; }, Qt::QueuedConnection);
  platform::ProcessPendingMessages();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tuxia
