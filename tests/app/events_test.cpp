// Each control event runs its handler and nothing else starts one; the list's context menu, the
// site label and the busy cursor around the handlers that may wait on the network.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "gui_support.h"
#include "platform/pending_messages.h"

namespace tuxia {
namespace {

using test::Find;
using test::Mouse;

// One slot per counted handler, used as an index into Counts; kEventCount is only the array's size
// and never an event.
enum Event {
  kCreated,
  kSearch,
  kPageJump,
  kList,
  kListRight,
  kListMenuKey,
  kDownload,
  kLabel,
  kEventCount
};
using Counts = std::array<int, kEventCount>;

// Counts with the created event and `event` seen once each.
Counts Once(Event event) {
  // kCreated is written last, so Once(kCreated) gives a count of 1 for it rather than 2; every
  // other event gives two ones.
  Counts counts{};
  counts[event] = 1;
  counts[kCreated] = 1;
  return counts;
}

// A shown window whose handlers count their runs, with three rows in its list. `extra` runs
// inside a handler, after its count, with the event that ran it.
class CountingWindow {
 public:
  using Extra = std::function<void(Event, MainWindow&)>;

  // counts_ and extra_ are declared before window_, so both exist before the MainWindow is built
  // with handlers that capture this.
  explicit CountingWindow(Extra extra = {}, WindowHandlers base = {})
      : extra_(std::move(extra)), window_(test::kSiteAddress, Handlers(std::move(base))) {
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Each of the three rows gets text in column 1, the column OnRow aims at.
    for (int row = 0; row < 3; ++row) window_.SetCellText(window_.AppendRow(), 1, "row");
  }

  MainWindow& Window() { return window_; }
  const Counts& Seen() const { return counts_; }
  QTableWidget* List() { return Find<QTableWidget>(window_, "超级列表框1"); }
  QWidget* ListArea() { return List()->viewport(); }
  // A point on `row` in the list's viewport.
  QPoint OnRow(int row) { return List()->visualRect(List()->model()->index(row, 1)).center(); }
  // A point below the last row.
  QPoint BesideRows() { return {100, ListArea()->height() - 20}; }

 private:
  // Every wrapped handler bumps its own count first, then runs extra_, then the handler from
  // `base`. So a real MainWindow handler runs after the count and the extra have seen the event.
  // An empty fallback makes the handler count and nothing more.
  WindowHandlers Handlers(WindowHandlers base) {
    auto count = [this](Event event, WindowHandlers::Handler fallback) {
      return [this, event, fallback](MainWindow& window) {
        ++counts_[event];
        if (extra_) extra_(event, window);
        if (fallback) fallback(window);
      };
    };
    // Every field of WindowHandlers listed here gets a counting wrapper, so an event reaching any
    // of them shows up in counts_.
    return {
        .created = count(kCreated, base.created),
        .searchClicked = count(kSearch, base.searchClicked),
        .pageJumpClicked = count(kPageJump, base.pageJumpClicked),
        .listClicked = count(kList, base.listClicked),
        .listRightClicked = count(kListRight, base.listRightClicked),
        .listMenuKey = count(kListMenuKey, base.listMenuKey),
        .downloadChosen = count(kDownload, base.downloadChosen),
        .siteLabelPressed = count(kLabel, base.siteLabelPressed),
    };
  }

  Counts counts_{};
  Extra extra_;
  MainWindow window_;
};

struct Case {
  const char* what;
  std::function<void(CountingWindow&)> act;
  Counts expected;
};

// A null point means the target's centre. QPoint(0, 0) is null too, so a click asked for at 0,0
// lands at the centre instead.
void Click(QWidget* target, Qt::MouseButton button = Qt::LeftButton, QPoint pos = {}) {
  Mouse(QTest::MouseClick, target, button, pos.isNull() ? target->rect().center() : pos);
}

// The 下载 action is found by object name in the window, not in a menu, so trigger() runs it without
// any popup.
QAction* Download(CountingWindow& w) { return Find<QAction>(w.Window(), "下载"); }

// Each case builds a fresh CountingWindow, so counts start at zero and only the created event plus
// the case's own event may appear.
TEST(Events, EachReachesItsHandlerOnly) {
  const Case cases[] = {
      {"nothing", [](CountingWindow&) {}, Once(kCreated)},
      {"按钮1 clicked", [](CountingWindow& w) { Click(Find(w.Window(), "按钮1")); }, Once(kSearch)},
      {"按钮2 clicked", [](CountingWindow& w) { Click(Find(w.Window(), "按钮2")); },
       Once(kPageJump)},
      {"left click on a row",
       [](CountingWindow& w) { Click(w.ListArea(), Qt::LeftButton, w.OnRow(1)); }, Once(kList)},
      {"left click beside the rows",
       [](CountingWindow& w) { Click(w.ListArea(), Qt::LeftButton, w.BesideRows()); }, Once(kList)},
      {"right click on a row",
       [](CountingWindow& w) { Click(w.ListArea(), Qt::RightButton, w.OnRow(0)); },
       Once(kListRight)},
      {"right click beside the rows",
       [](CountingWindow& w) { Click(w.ListArea(), Qt::RightButton, w.BesideRows()); },
       Once(kListRight)},
      {"Enter on the current row",
       [](CountingWindow& w) {
         // Return acts on the current cell set here, with no click before it.
         w.List()->setCurrentCell(1, 1);
         QTest::keyClick(w.List(), Qt::Key_Return);
       },
       Once(kList)},
      {"Enter of the keypad on the current row",
       [](CountingWindow& w) {
         w.List()->setCurrentCell(2, 1);
         // Qt::KeypadModifier makes this the keypad's Enter, which must reach the same handler as
         // Return.
         QTest::keyClick(w.List(), Qt::Key_Enter, Qt::KeypadModifier);
       },
       Once(kList)},
      {"the menu key in the list",
       [](CountingWindow& w) { QTest::keyClick(w.List(), Qt::Key_Menu); }, Once(kListMenuKey)},
      {"Shift+F10 in the list",
       [](CountingWindow& w) { QTest::keyClick(w.List(), Qt::Key_F10, Qt::ShiftModifier); },
       Once(kListMenuKey)},
      {"下载 chosen", [](CountingWindow& w) { Download(w)->trigger(); }, Once(kDownload)},
      {"标签1 left button pressed",
       [](CountingWindow& w) {
         // The press at 8,28 in the label's coordinates is the only label event expected to run a
         // handler.
         Mouse(QTest::MousePress, Find(w.Window(), "标签1"), Qt::LeftButton, {8, 28});
       },
       Once(kLabel)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingWindow window;
    c.act(window);
    EXPECT_EQ(window.Seen(), c.expected);
  }
}

// Every case expects Once(kCreated), so any handler run beyond creation fails the check.
TEST(Events, NothingElseStartsAHandler) {
  const Case cases[] = {
      {"arrow keys in the list",
       [](CountingWindow& w) {
         w.List()->setFocus();
         w.List()->selectRow(0);
         QTest::keyClick(w.List(), Qt::Key_Down);
         QTest::keyClick(w.List(), Qt::Key_Down);
         // From row 0, two Down presses must leave row 2 selected without running a handler. Plain
         // F10 and Ctrl+Return after this must open nothing either.
         EXPECT_EQ(w.Window().SelectedRow(), 2);
         QTest::keyClick(w.List(), Qt::Key_Up);
         QTest::keyClick(w.List(), Qt::Key_F10);
         QTest::keyClick(w.List(), Qt::Key_Return, Qt::ControlModifier);
       },
       Once(kCreated)},
      {"Enter in a list without a current row",
       [](CountingWindow& w) {
         // With every row deleted there is no current row for Return to act on.
         w.Window().DeleteAllRows();
         QTest::keyClick(w.List(), Qt::Key_Return);
       },
       Once(kCreated)},
      {"double click on a row counts as its click only",
       [](CountingWindow& w) {
         // The expected counts show that the double click's second press adds no second list
         // event.
         Mouse(QTest::MouseDClick, w.ListArea(), Qt::LeftButton, w.OnRow(2));
         EXPECT_EQ(w.Window().SelectedRow(), 2);
       },
       Once(kList)},
      {"double click beside the rows counts as its click only",
       [](CountingWindow& w) {
         Mouse(QTest::MouseDClick, w.ListArea(), Qt::LeftButton, w.BesideRows());
       },
       Once(kList)},
      {"middle click in the list",
       [](CountingWindow& w) { Click(w.ListArea(), Qt::MiddleButton, w.OnRow(1)); },
       Once(kCreated)},
      {"column header clicked",
       [](CountingWindow& w) {
         // Both columns' header sections get a left and a right click, and neither may reach the
         // list handlers.
         QHeaderView* header = w.List()->horizontalHeader();
         for (int column : {0, 1}) {
           // The point is 20 pixels into the section from its left edge, at half the header's
           // height.
           const QPoint pos(header->sectionViewportPosition(column) + 20, header->height() / 2);
           Click(header->viewport(), Qt::LeftButton, pos);
           Click(header->viewport(), Qt::RightButton, pos);
         }
       },
       Once(kCreated)},
      {"typing in the edit boxes",
       [](CountingWindow& w) {
         for (const char* box : {"编辑框1", "编辑框2"}) {
           auto* edit = Find<QLineEdit>(w.Window(), box);
           Click(edit);
           // The committed input-method text stands in for composed Chinese input, which plain key
           // clicks cannot produce.
           QInputMethodEvent typed;
           typed.setCommitString(QString::fromUtf8("花朵"));
           QApplication::sendEvent(edit, &typed);
           QTest::keyClicks(edit, QStringLiteral(" 12"));
           QTest::keyClick(edit, Qt::Key_Return);
         }
       },
       Once(kCreated)},
      {"radio buttons checked (单选框3 is reached on top of the picture box)",
       [](CountingWindow& w) {
         // 单选框3 is clicked through its own widget even though it sits on the picture box. The
         // check below shows the click reaches the radio button.
         const std::pair<const char*, RadioButton> radios[] = {{"单选框2", RadioButton::Background},
                                                               {"单选框3", RadioButton::WordArt},
                                                               {"单选框1", RadioButton::Element}};
         for (const auto& [name, button] : radios) {
           Click(Find(w.Window(), name));
           EXPECT_EQ(w.Window().IsChecked(button), 1) << name;
         }
       },
       Once(kCreated)},
      {"标签1 released, or pressed with the right button",
       [](CountingWindow& w) {
         // A right click and a left release on the label must not count; only a left press does,
         // as the first test shows.
         Click(Find(w.Window(), "标签1"), Qt::RightButton, {8, 28});
         Mouse(QTest::MouseRelease, Find(w.Window(), "标签1"), Qt::LeftButton, {8, 28});
       },
       Once(kCreated)},
      {"picture box clicked",
       [](CountingWindow& w) {
         Click(Find(w.Window(), "图片框1"), Qt::LeftButton);
         Click(Find(w.Window(), "图片框1"), Qt::RightButton);
       },
       Once(kCreated)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingWindow window;
    c.act(window);
    EXPECT_EQ(window.Seen(), c.expected);
  }
}

// The extra records SelectedRow while the handler runs. So clicks beside the rows must see -1, and
// the last right click beside them leaves nothing selected.
TEST(Events, ListClicksSeeTheRowUnderTheClickOrNone) {
  std::vector<int> seen;
  CountingWindow window([&seen](Event event, MainWindow& w) {
    if (event == kList || event == kListRight) seen.push_back(w.SelectedRow());
  });
  Click(window.ListArea(), Qt::LeftButton, window.OnRow(1));
  Click(window.ListArea(), Qt::LeftButton, window.BesideRows());
  Click(window.ListArea(), Qt::LeftButton, window.OnRow(2));
  Click(window.ListArea(), Qt::RightButton, window.OnRow(0));
  Click(window.ListArea(), Qt::RightButton, window.BesideRows());
  // Worked sequence: row 1, beside gives -1, row 2, right on row 0, right beside gives -1.
  EXPECT_EQ(seen, (std::vector<int>{1, -1, 2, 0, -1}));
  EXPECT_EQ(window.Window().SelectedRow(), -1);
}

// Enter runs the left click's road for the current row, which it leaves selected as a click does.
TEST(Events, EnterSeesTheCurrentRowSelected) {
  // The handler sees row 1 after Down from row 0. It sees row 2 after setCurrentCell with
  // NoUpdate, which moves the current row without selecting it. So Enter itself selects the
  // current row before the handler runs.
  std::vector<int> seen;
  CountingWindow window([&seen](Event event, MainWindow& w) {
    if (event == kList) seen.push_back(w.SelectedRow());
  });
  QTableWidget* list = window.List();
  list->setFocus();
  list->selectRow(0);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  list->clearSelection();
  list->setCurrentCell(2, 0, QItemSelectionModel::NoUpdate);
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// Tab and Shift+Tab leave a filled list at once for the controls beside it, selection untouched.
TEST(Events, TabLeavesTheListInOnePress) {
  CountingWindow window;
  // Keyboard focus only moves inside the active window, so the window is made active before the
  // Tab presses.
  QApplication::setActiveWindow(&window.Window());
  QTableWidget* list = window.List();
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    list->setFocus();
    list->selectRow(1);
    // setFocus may take effect later, so the test waits until the list really has focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
    QTest::keyClick(list, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_FALSE(list->hasFocus());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(window.Window().SelectedRow(), 1);
  }
  EXPECT_EQ(window.Seen(), Once(kCreated));
}

// Watches for the popup menu from inside its own event loop and acts on it once it is open.
class PopupWatcher {
 public:
  // QMenu::exec runs its own event loop, so this timer fires inside it. Every 10 ms it looks for a
  // visible active popup, and does so only until one is seen.
  explicit PopupWatcher(std::function<void(QMenu&)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup || !popup->isVisible()) return;
      timer_.stop();
      // Position, owner and item texts are taken before act_ runs, since act_ may close the menu.
      ++opened;
      position = popup->pos();
      owner = popup->parentWidget();
      for (const QAction* action : popup->actions()) items.push_back(action->text());
      act_(*popup);
      if (popup->isVisible()) popup->close();  // never leave the test waiting on the menu
    });
    timer_.start(10);
  }

  // How many times a popup was seen; the timer stops at the first, so this stays 0 or 1.
  int opened = 0;
  QPoint position;
  const QWidget* owner = nullptr;
  QStringList items;

 private:
  std::function<void(QMenu&)> act_;
  QTimer timer_;
};

// A window whose list right click runs the real context menu.
class PopupTest : public ::testing::Test {
 protected:
  // The right-click menu opens at the cursor, so each test starts with the cursor at a known
  // point.
  void SetUp() override { QCursor::setPos(kCursor); }

  static constexpr QPoint kCursor{200, 300};
  // Only the right click runs the real handler. The other handlers just count, so choosing 下载
  // shows up as a kDownload count.
  CountingWindow window_{{}, {.listRightClicked = &MainWindow::OnListRightClicked}};
};

TEST_F(PopupTest, AppearsAtTheCursorAndTheRightButtonChoosesDownload) {
  for (const bool onRow : {true, false}) {
    SCOPED_TRACE(onRow ? "on a row" : "beside the rows");
    PopupWatcher watcher([](QMenu& popup) {
      // Releasing the right button over the first item must choose it, as the left button would.
      QTest::mouseClick(&popup, Qt::RightButton, {},
                        popup.actionGeometry(popup.actions().front()).center());
    });
    const int before = window_.Seen()[kDownload];
    ASSERT_EQ(QCursor::pos(), kCursor);
    Click(window_.ListArea(), Qt::RightButton, onRow ? window_.OnRow(1) : window_.BesideRows());
    EXPECT_EQ(watcher.opened, 1);
    // Worked numbers: with the cursor at 200,300 the menu's top left is expected at 203,303.
    EXPECT_EQ(watcher.position, kCursor + QPoint(3, 3));
    EXPECT_EQ(watcher.owner, &window_.Window());
    EXPECT_EQ(watcher.items, QStringList{QString::fromUtf8("下载")});
    EXPECT_EQ(window_.Seen()[kDownload], before + 1);
  }
  // After both rounds no popup may stay open.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The menu key and Shift+F10 open the same menu below the current row, for the keyboard to choose
// 下载 from.
TEST(KeyboardPopup, OpensBelowTheCurrentRowAndEnterChoosesDownload) {
  // Only the menu key handler is real here; the right-click handler only counts, and the check
  // below expects it at 0.
  CountingWindow window({}, {.listMenuKey = &MainWindow::OnListMenuKey});
  QTableWidget* list = window.List();
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Menu, Qt::NoModifier},
                                                            {Qt::Key_F10, Qt::ShiftModifier}};
  for (const auto& [key, modifiers] : keys) {
    SCOPED_TRACE(key);
    list->setCurrentCell(2, 1);
    PopupWatcher watcher([](QMenu& popup) {
      // Down moves to the menu's only item and Return chooses it.
      QTest::keyClick(&popup, Qt::Key_Down);
      QTest::keyClick(&popup, Qt::Key_Return);
    });
    const int before = window.Seen()[kDownload];
    QTest::keyClick(list, key, modifiers);
    // The expected position is 3 pixels right of and 1 pixel below the bottom left of row 2's
    // column 0, mapped from the viewport to the screen.
    const QRect row = list->visualRect(list->model()->index(2, 0));
    EXPECT_EQ(watcher.opened, 1);
    EXPECT_EQ(watcher.position, list->viewport()->mapToGlobal(row.bottomLeft() + QPoint(3, 1)));
    EXPECT_EQ(watcher.owner, &window.Window());
    EXPECT_EQ(watcher.items, QStringList{QString::fromUtf8("下载")});
    EXPECT_EQ(window.Seen()[kDownload], before + 1);
    EXPECT_EQ(window.Seen()[kListRight], 0);
  }
}

// Closing the menu without a choice must leave only the created event and the right click that
// opened it.
TEST_F(PopupTest, DismissedRunsNothing) {
  PopupWatcher watcher([](QMenu& popup) { popup.close(); });
  Click(window_.ListArea(), Qt::RightButton, window_.OnRow(0));
  EXPECT_EQ(watcher.opened, 1);
  Counts expected = Once(kListRight);
  EXPECT_EQ(window_.Seen(), expected);
}

TEST(SiteLabel, OpensTheSiteWhenPressedNotWhenReleased) {
  // The catcher exists before the press, so the opened address is recorded instead of going to the
  // desktop.
  test::AddressCatcher catcher;
  CountingWindow window({}, {.siteLabelPressed = &MainWindow::OnSiteLabelPressed});
  QWidget* label = Find(window.Window(), "标签1");
  Mouse(QTest::MousePress, label, Qt::LeftButton, {8, 28});
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("http://example.test/"))});
  Mouse(QTest::MouseRelease, label, Qt::LeftButton, {8, 28});
  EXPECT_EQ(catcher.opened.size(), 1);
}

// True only while an override cursor is set and its shape is the wait cursor.
bool Busy() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

// Busy() is sampled inside the counting wrapper, so it shows the cursor while the handler runs.
// Each case also expects the override cursor gone once its action returns.
TEST(BusyCursor, ShownWhileANetworkHandlerRunsAndRestoredAfter) {
  const struct {
    const char* what;
    std::function<void(CountingWindow&)> act;
    Event event;
    bool busy;
  } cases[] = {
      {"按钮1", [](CountingWindow& w) { Click(Find(w.Window(), "按钮1")); }, kSearch, true},
      {"按钮2", [](CountingWindow& w) { Click(Find(w.Window(), "按钮2")); }, kPageJump, true},
      {"list click", [](CountingWindow& w) { Click(w.ListArea(), Qt::LeftButton, w.OnRow(0)); },
       kList, true},
      {"下载", [](CountingWindow& w) { Download(w)->trigger(); }, kDownload, true},
      {"list right click",
       [](CountingWindow& w) { Click(w.ListArea(), Qt::RightButton, w.OnRow(0)); }, kListRight,
       false},
      {"标签1",
       [](CountingWindow& w) {
         Mouse(QTest::MousePress, Find(w.Window(), "标签1"), Qt::LeftButton, {8, 28});
       },
       kLabel, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> during;
    CountingWindow window([&during, &c](Event event, MainWindow&) {
      if (event == c.event) during.push_back(Busy());
    });
    c.act(window);
    EXPECT_EQ(during, std::vector<bool>{c.busy});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// The extra records Busy() on entry to every handler. Inside the search it also records it once
// more after the nested page jump has run.
TEST(BusyCursor, NestedHandlersRestoreItWhenTheOuterOneEnds) {
  std::vector<bool> busy;
  CountingWindow window([&busy](Event event, MainWindow& w) {
    busy.push_back(Busy());
    if (event != kSearch) return;
    // A click on 按钮2 waits in the queue while the search runs; the search dispatches it, as a
    // web request does while it waits, and the page jump runs inside the search.
    QWidget* pageJump = Find(w, "按钮2");
    const QPointF at = pageJump->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      // postEvent takes ownership of each QMouseEvent. The press carries the left button as held,
      // while the release carries no held buttons.
      QCoreApplication::postEvent(
          pageJump,
          new QMouseEvent(type, at, pageJump->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier));
    }
    // The queued press and release are delivered here, so the page jump handler runs nested inside
    // the search handler.
    platform::ProcessPendingMessages();
    busy.push_back(Busy());
  });
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  Click(Find(window.Window(), "按钮1"));
  // created, search, page jump inside it, search after it.
  EXPECT_EQ(busy, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(window.Seen()[kPageJump], 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tuxia
