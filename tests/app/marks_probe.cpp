// The program as it starts, whose window, once framed on the screen, searches the site at the
// host of the first argument for the keyword of the second (UTF-8, 元素 checked), previews and
// saves the second and fourth rows with 下载, and rests the pointer on the second row's number
// cell. It prints
//   rows <the list's rows>
//   mark <row> <the path its mark's tooltip shows>     for every marked row
//   tooltip <the tooltip shown>
// saves a picture of the screen under the window's frame and the tooltip to the file of the
// third argument ("grab saved" or "grab failed") and closes the window; the process then ends as
// the program does.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/program.h"
#include "app/report_list.h"
#include "app/startup.h"
#include "net/site.h"

namespace {

constexpr int kHoveredRow = 1;

tuxia::MainWindow* TheWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<tuxia::MainWindow*>(widget)) return window;
  }
  return nullptr;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

tuxia::ReportList* List(tuxia::MainWindow* window) {
  return window->findChild<tuxia::ReportList*>(QStringLiteral("超级列表框1"));
}

// The centre of a row's number cell on the screen.
QPoint NumberCell(tuxia::MainWindow* window, int row) {
  tuxia::ReportList* list = List(window);
  const QRect cell = list->visualRect(list->model()->index(row, tuxia::kNumberColumn));
  return list->viewport()->mapToGlobal(cell.center());
}

QWidget* ToolTipLabel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
  }
  return nullptr;
}

// The frame and the tooltip as the screen shows them.
void Grab(tuxia::MainWindow* window, const QString& file) {
  window->repaint();
  QWindow* handle = window->windowHandle();
  QRect area = window->geometry().marginsAdded(handle->frameMargins());
  if (QWidget* tip = ToolTipLabel()) area = area.united(tip->geometry());
  const QPixmap shot =
      handle->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  Say(shot.save(file, "PNG") ? "grab saved" : "grab failed");
  window->close();
}

// Waits for the tooltip that resting the pointer brings; past `tries`, asks for it as the
// window system's hover would.
void AwaitToolTip(tuxia::MainWindow* window, const QString& file, int tries) {
  if (!QToolTip::isVisible() && tries > 0) {
    QTimer::singleShot(50, window,
                       [window, file, tries] { AwaitToolTip(window, file, tries - 1); });
    return;
  }
  if (!QToolTip::isVisible()) {
    QWidget* viewport = List(window)->viewport();
    const QPoint at = NumberCell(window, kHoveredRow);
    QHelpEvent help(QEvent::ToolTip, viewport->mapFromGlobal(at), at);
    QApplication::sendEvent(viewport, &help);
  }
  Say("tooltip " + QToolTip::text().toStdString());
  // The tooltip drawn before the screen is read.
  QTimer::singleShot(300, window, [window, file] { Grab(window, file); });
}

void SaveRow(tuxia::MainWindow* window, int row) {
  List(window)->selectRow(row);
  emit List(window)->LeftClicked();
  window->findChild<QAction*>(QStringLiteral("下载"))->trigger();
}

void Act(tuxia::MainWindow* window, const QString& keyword, const QString& picture) {
  QWindow* handle = window->windowHandle();
  if (!handle->isExposed() || handle->frameMargins().top() == 0) {
    QTimer::singleShot(50, window, [=] { Act(window, keyword, picture); });
    return;
  }
  window->findChild<QAbstractButton*>(QStringLiteral("单选框1"))->click();
  window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(keyword);
  window->findChild<QAbstractButton*>(QStringLiteral("按钮1"))->click();
  Say("rows " + std::to_string(window->RowCount()));
  SaveRow(window, kHoveredRow);
  SaveRow(window, 3);
  List(window)->clearSelection();
  for (int row = 0; row < window->RowCount(); ++row) {
    const QString path = window->RowMark(row);
    if (!path.isEmpty()) Say("mark " + std::to_string(row) + " " + path.toStdString());
  }
  window->activateWindow();
  QCursor::setPos(NumberCell(window, kHoveredRow) + QPoint(-1, 0));
  QTimer::singleShot(100, window, [window, picture] {
    QCursor::setPos(NumberCell(window, kHoveredRow));
    AwaitToolTip(window, picture, 60);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const QString keyword = QString::fromUtf8(argv[2]);
  const QString picture = QString::fromUtf8(argv[3]);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  tuxia::PrepareProcess();
  tuxia::SetSiteHost(argv[1]);
  QTimer::singleShot(0, [keyword, picture] { Act(TheWindow(), keyword, picture); });
  return tuxia::RunProgram(tuxia::ProgramSteps(), "http://127.0.0.1/", tuxia::ProgramHandlers());
}
