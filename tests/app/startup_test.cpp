// Start-up runs its steps in order, shows the window and runs the loop until it is closed.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QTimer>
#include <QWindow>
#include <string>
#include <vector>

#include "app/desktop_identity.h"
#include "gui_support.h"

namespace tuxia {
namespace {

// RunProgram is run for real here, and the recorded order is what it must keep. The first half
// runs before the exit routine is registered, which comes before the second half. The created
// handler runs while the window is still hidden. The loop starts only after that, with the window
// shown by then.
TEST(Startup, RunsTheStepsInOrderThenTheLoopUntilTheWindowCloses) {
  std::vector<std::string> steps;
  // Each call returns a step that appends its own name. The name is a string literal, so the
  // pointer the inner lambda keeps stays valid.
  auto step = [&steps](const char* name) { return [&steps, name] { steps.push_back(name); }; };
  const int exitCode = RunProgram(
      {
          .skinStartupFirstHalf = step("first half"),
          .registerExitRoutine = step("exit routine registered"),
          .skinStartupSecondHalf = step("second half"),
      },
      test::kSiteAddress, {.created = [&steps](MainWindow& window) {
        steps.push_back(window.isVisible() ? "created, shown" : "created");
        // A zero-delay single shot fires only once the event loop is running. Closing the window
        // from there is what lets RunProgram return, so the test can read its exit code.
        QTimer::singleShot(0, &window, [&steps, &window] {
          steps.push_back(window.isVisible() ? "loop, window shown" : "loop");
          window.close();
        });
      }});
  EXPECT_EQ(exitCode, 0);
  // "created" without ", shown" proves that created runs before show. "loop, window shown" proves
  // the window is visible once the loop runs.
  EXPECT_EQ(steps, (std::vector<std::string>{"first half", "exit routine registered", "second half",
                                             "created", "loop, window shown"}));
}

// Every step is left as an empty std::function. The window must still be built and the loop
// entered, so RunProgram has to skip empty steps rather than call them.
TEST(Startup, MissingStepsAreSkipped) {
  bool looped = false;
  const int exitCode =
      RunProgram({}, test::kSiteAddress, {.created = [&looped](MainWindow& window) {
                   QTimer::singleShot(0, &window, [&looped, &window] {
                     looped = true;
                     window.close();
                   });
                 }});
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(looped);
}

// Watches a window for its Show event and notes the sizes its native window's icon has then.
class IconAtShow : public QObject {
 public:
  // The icon sizes as they were at the first Show, before anything later could change the icon.
  QList<QSize> sizes;
  // Set at the first Show, so later Show events do not overwrite sizes.
  bool shown = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    // windowHandle() can be null while no native window exists yet; only a Show with a handle is
    // recorded.
    if (event->type() == QEvent::Show && !shown && window->windowHandle()) {
      shown = true;
      sizes = window->windowHandle()->icon().availableSizes();
    }
    // Returning false lets the Show event still reach the window.
    return false;
  }
};

TEST(Startup, GivesTheWindowTheCarriedIconBeforeShowingIt) {
  IconAtShow watch;
  const int exitCode = RunProgram({}, test::kSiteAddress, {.created = [&watch](MainWindow& window) {
                                    window.installEventFilter(&watch);
                                    QTimer::singleShot(0, &window, [&window] { window.close(); });
                                  }});
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(watch.shown);
  // The native window already carries the same icon set as WindowIcon() when it is first shown,
  // seven sizes in all.
  EXPECT_EQ(watch.sizes, WindowIcon().availableSizes());
  EXPECT_EQ(watch.sizes.size(), 7);
}

TEST(Startup, WarmsUpOnceFromTheLoopAfterTheWindowIsExposed) {
  std::vector<std::string> steps;
  MainWindow* shown = nullptr;
  const int exitCode =
      RunProgram({.warmUp =
                      [&steps, &shown] {
                        // shown is set only by the created handler. A warm-up run before creation,
                        // or before exposure, is recorded as plain "warm-up" and fails the
                        // expectation.
                        const bool exposed =
                            shown && shown->windowHandle() && shown->windowHandle()->isExposed();
                        steps.push_back(exposed ? "warm-up, window exposed" : "warm-up");
                        // Events still waiting run before the window is closed: a second exposure
                        // among them would warm up again.
                        QTimer::singleShot(0, shown, [shown] {
                          shown->hide();
                          shown->show();
                          QTimer::singleShot(0, shown, [shown] { shown->close(); });
                        });
                      }},
                 test::kSiteAddress, {.created = [&steps, &shown](MainWindow& window) {
                   shown = &window;
                   steps.push_back("created");
                 }});
  EXPECT_EQ(exitCode, 0);
  // Exactly one warm-up, after created and with the window exposed, even though the window was
  // exposed twice.
  EXPECT_EQ(steps, (std::vector<std::string>{"created", "warm-up, window exposed"}));
}

}  // namespace
}  // namespace tuxia
