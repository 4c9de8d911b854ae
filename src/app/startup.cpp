#include "app/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "app/desktop_identity.h"
#include "platform/pending_messages.h"

namespace tuxia {
namespace {

QtMessageHandler qtMessages = nullptr;  // Qt's handler while ExplainMissingDisplay's is in place
std::string programName;

std::string DisplayVariables() {
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const QByteArray value = qgetenv(variable);
    if (value.isEmpty()) continue;
    named += (named.empty() ? "" : ", ") + std::string(variable) + "=" + value.toStdString();
  }
  return named;
}

// Qt's other messages pass on; its fatal one, which ends the start-up, becomes the note.
void NoteMissingDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    qtMessages(type, context, text);
    return;
  }
  const std::string variables = DisplayVariables();
  const std::string reason = variables.empty()
                                 ? "there is no display (DISPLAY and WAYLAND_DISPLAY are empty)"
                                 : "no window system could be reached (" + variables + ")";
  std::fprintf(stderr,
               "%s: cannot show its window: %s.\n"
               "Start it in a graphical session (on Wayland, with the package qt6-wayland\n"
               "installed or with XWayland), or under a virtual X server:\n"
               "  xvfb-run -a %s\n"
               "(xvfb-run comes with the package xvfb.)\n",
               programName.c_str(), reason.c_str(), programName.c_str());
  std::fflush(stderr);
  // Nothing has started yet that an exit would have to end.
  std::_Exit(1);
}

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

void ExplainMissingDisplay(const char* program) {
  const std::string path = program;
  programName = path.substr(path.find_last_of('/') + 1);
  qtMessages = qInstallMessageHandler(NoteMissingDisplay);
}

void DisplayOpened() {
  if (!qtMessages) return;
  qInstallMessageHandler(qtMessages);
  qtMessages = nullptr;
}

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
