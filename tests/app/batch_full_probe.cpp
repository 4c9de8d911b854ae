// The program as it starts, whose window searches the site at the host of the first argument for
// the keyword of the second (UTF-8, 元素 checked) and runs 下载全部 over the rows. Once the batch
// has ended it prints
//   rows <the list's rows>
//   report <the status strip's report>
//   files <the files in the batch's folder>
// saves a picture of the screen under the window's frame to the file of the third argument
// ("grab saved" or "grab failed") and closes the window; the process then ends as the program
// does.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/batch_download.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/startup.h"
#include "app/status_line.h"
#include "net/site.h"
#include "platform/shell/shell.h"

namespace {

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

int FilesIn(const std::string& folder) {
  std::error_code error;
  int files = 0;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    ++files;
  }
  return files;
}

// What the screen shows under the window's frame, once the window manager has it on the screen.
void Grab(tuxia::MainWindow* window, const QString& file) {
  QWindow* handle = window->windowHandle();
  if (!handle->isExposed() || handle->frameMargins().top() == 0) {
    QTimer::singleShot(50, window, [window, file] { Grab(window, file); });
    return;
  }
  window->repaint();
  const QRect frame = window->geometry().marginsAdded(handle->frameMargins());
  const QPixmap shot =
      handle->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  Say(shot.save(file, "PNG") ? "grab saved" : "grab failed");
  window->close();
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
  QTimer::singleShot(0, [keyword, picture] {
    tuxia::MainWindow* window = TheWindow();
    window->findChild<QAbstractButton*>(QStringLiteral("单选框1"))->click();
    window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(keyword);
    window->findChild<QAbstractButton*>(QStringLiteral("按钮1"))->click();
    Say("rows " + std::to_string(window->RowCount()));
    auto* batch = window->findChild<tuxia::BatchDownload*>();
    QObject::connect(batch, &tuxia::BatchDownload::Ended, window, [window, keyword, picture] {
      Say("report " + window->Strip().Report().toStdString());
      const std::string folder =
          tuxia::platform::DesktopFolderPath() + keyword.toStdString() + " 元素";
      Say("files " + std::to_string(FilesIn(folder)));
      Grab(window, picture);
    });
    window->findChild<QAction*>(QStringLiteral("下载全部"))->trigger();
  });
  return tuxia::RunProgram(tuxia::ProgramSteps(), "http://127.0.0.1/", tuxia::ProgramHandlers());
}
