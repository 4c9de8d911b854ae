// The program as it starts, whose window runs 下载全部 over six rows whose material pages never
// answer (their server's root address is the one argument) and is closed while those requests
// wait. Prints "closing 1" (0 when no batch ran) as it asks the window to close; the process then
// ends as the program does, through the exit routine.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/batch_download.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/startup.h"

namespace {

constexpr int kRows = 6;

tuxia::MainWindow* TheWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<tuxia::MainWindow*>(widget)) return window;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string root = argv[1];
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  tuxia::PrepareProcess();
  QTimer::singleShot(0, [root] {
    tuxia::MainWindow* window = TheWindow();
    for (int i = 1; i <= kRows; ++i) {
      const int row = window->AppendRow();
      window->SetCellText(row, tuxia::kNumberColumn, std::to_string(i));
      window->SetCellText(row, tuxia::kPageColumn, root + "/sucai/" + std::to_string(i) + ".html");
    }
    window->findChild<QAction*>(QStringLiteral("下载全部"))->trigger();
    QTimer::singleShot(500, window, [window] {
      std::printf("closing %d\n", window->findChild<tuxia::BatchDownload*>()->Running() ? 1 : 0);
      std::fflush(stdout);
      window->close();
    });
  });
  return tuxia::RunProgram(tuxia::ProgramSteps(), "http://127.0.0.1/", tuxia::ProgramHandlers());
}
