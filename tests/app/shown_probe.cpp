// The program as it starts, on whichever platform Qt is given, against the site at the host of the
// first argument. Once its window has been exposed and drawn, it prints
//   shown margins=l,t,r,b client=w,h radios=x,y,w,h;x,y,w,h;x,y,w,h rows=x,y,w,h
// (the frame's margins, which on Wayland are the decorations Qt draws itself and come after the
// first exposure, the client area's size, and in the client area the three radio buttons and the
// list's area for rows), and again whenever that changes. It reads commands from its standard
// input:
//   search <keyword>   types the keyword (UTF-8) into 编辑框1 and clicks 搜索; once the search
//                      has ended and the window is drawn again, answers
//                      "searched <rows> <the status line's text>"
//   close              closes the window; the process then ends as the program does.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/program.h"
#include "app/report_list.h"
#include "app/startup.h"
#include "net/site.h"
#include "probe_io.h"

namespace {

using tuxia::test::Rect;

void Say(const QString& line) { tuxia::test::SayLine("", line); }

class Probe : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* handle = qobject_cast<QWindow*>(object);
    if (window_ == nullptr && event->type() == QEvent::Expose && handle != nullptr &&
        handle->isExposed()) {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<tuxia::MainWindow*>(widget);
            window && window->windowHandle() == handle) {
          window_ = window;
        }
      }
      // Behind the expose, which draws the window.
      if (window_ != nullptr) QTimer::singleShot(0, this, [this] { Shown(); });
    }
    return false;
  }

 private:
  void Shown() {
    connect(&watch_, &QTimer::timeout, this, [this] { Report(); });
    watch_.start(10);
    Report();
    commands_ = std::make_unique<tuxia::test::StdinCommands>(
        this, [this](const QString& command) { Run(command); });
  }

  void Report() {
    const QMargins margins = window_->windowHandle()->frameMargins();
    QStringList radios;
    for (const char* name : {"单选框1", "单选框2", "单选框3"}) {
      radios << Rect(window_->findChild<QWidget*>(QString::fromUtf8(name))->geometry());
    }
    const auto* list = window_->findChild<tuxia::ReportList*>(QStringLiteral("超级列表框1"));
    const QRect rows(list->viewport()->mapTo(window_, QPoint()), list->viewport()->size());
    const QString line = QStringLiteral("shown margins=%1,%2,%3,%4 client=%5,%6 radios=%7 rows=%8")
                             .arg(margins.left())
                             .arg(margins.top())
                             .arg(margins.right())
                             .arg(margins.bottom())
                             .arg(window_->width())
                             .arg(window_->height())
                             .arg(radios.join(u';'), Rect(rows));
    if (line == last_) return;
    last_ = line;
    Say(line);
  }

  void Run(const QString& command) {
    if (command.startsWith(QStringLiteral("search "))) {
      window_->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(command.mid(7));
      window_->findChild<QAbstractButton*>(QStringLiteral("按钮1"))->click();
      window_->repaint();
      Say(QStringLiteral("searched %1 %2").arg(window_->RowCount()).arg(window_->LastStatus()));
    } else if (command == QStringLiteral("close")) {
      watch_.stop();
      window_->close();
    }
  }

  tuxia::MainWindow* window_ = nullptr;
  QTimer watch_;
  QString last_;
  std::unique_ptr<tuxia::test::StdinCommands> commands_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  tuxia::PrepareProcess();
  tuxia::SetSiteHost(argv[1]);
  Probe probe;
  application.installEventFilter(&probe);
  return tuxia::RunProgram(tuxia::ProgramSteps(), "http://127.0.0.1/", tuxia::ProgramHandlers());
}
