// The skin start-up begun on a thread of its own: the window's creation joins it before the skin
// is attached, so the engine that thread loaded is there for the GUI thread, and the window is
// skinned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/program.h"
#include "gui_support.h"

namespace tuxia {
namespace {

TEST(SkinStartupThread, TheWindowsCreationJoinsItBeforeTheSkinIsAttached) {
  const QPalette before = QApplication::palette();
  // A start-up slower than the window's building: the window must still wait for it.
  std::atomic<bool> started = false;
  SkinStartupThread skinStartup([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunSkinStartup();
    started = true;
  });
  const StartupSteps steps = skinStartup.Steps();
  EXPECT_FALSE(steps.skinStartupFirstHalf) << "both halves are the thread's";
  EXPECT_FALSE(steps.skinStartupSecondHalf) << "both halves are the thread's";
  ASSERT_TRUE(steps.registerExitRoutine);
  WindowHandlers handlers = ProgramHandlers();
  bool startedBeforeAttach = false;
  handlers.created = [&, created = std::move(handlers.created)](MainWindow& window) {
    startedBeforeAttach = started;
    created(window);
  };
  MainWindow window(test::kSiteAddress, skinStartup.Handlers(std::move(handlers)));
  EXPECT_TRUE(startedBeforeAttach) << "the skin was attached before the thread had ended";
  EXPECT_NE(QApplication::palette(), before) << "the created window is skinned";
  ExitRoutine();
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace tuxia
