#include "app/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <utility>

#include "app/desktop_identity.h"
#include "platform/pending_messages.h"

namespace tuxia {
namespace {

void RunStep(const std::function<void()>& step) {
  if (step) step();
}

void PrintExposedMark() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::printf("%s %lld\n", kExposedMark,
              static_cast<long long>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000);
  std::fflush(stdout);
}

// Watches a window for its first exposure, then prints the mark when asked and queues the
// warm-up behind the events already waiting, so that it never delays the window's first paint.
class FirstExposure : public QObject {
 public:
  FirstExposure(QWindow& window, std::function<void()> warmUp)
      : window_(window), warmUp_(std::move(warmUp)) {
    window_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || event->type() != QEvent::Expose || !window_.isExposed()) {
      return false;
    }
    window_.removeEventFilter(this);
    if (qEnvironmentVariableIsSet(kExposedMarkVariable)) PrintExposedMark();
    if (warmUp_) QTimer::singleShot(0, this, warmUp_);
    return false;
  }

 private:
  QWindow& window_;
  std::function<void()> warmUp_;
};

}  // namespace

void PrepareProcess() {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QFont font = QApplication::font();
  font.setPixelSize(12);
  QApplication::setFont(font);
  platform::SetPendingMessagesHook([] { QCoreApplication::processEvents(); });
}

int RunProgram(const StartupSteps& steps, std::string siteAddress, WindowHandlers handlers) {
  RunStep(steps.skinStartupFirstHalf);
  RunStep(steps.registerExitRoutine);
  RunStep(steps.skinStartupSecondHalf);
  MainWindow window(std::move(siteAddress), std::move(handlers));
  window.winId();  // the window's QWindow exists from here on
  // Given to the existing window, the icon goes to the window system once; set before the window
  // exists, its sizes would be converted for it twice, by the native window and by the widget.
  QApplication::setWindowIcon(WindowIcon());
  const FirstExposure exposure(*window.windowHandle(), steps.warmUp);
  window.show();
  return QApplication::exec();
}

}  // namespace tuxia
