// The skin start-up begun on a thread of its own: once its step has returned, the engine that
// thread loaded is there for the GUI thread, which attaches the skin with it, and the window
// created next is skinned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "app/program.h"
#include "gui_support.h"
#include "module/skin.h"

namespace tuxia {
namespace {

TEST(SkinStartupThread, TheEngineIsLoadedForTheGuiThreadOnceItsStepReturns) {
  const QPalette before = QApplication::palette();
  SkinStartupThread skinStartup;
  const StartupSteps steps = skinStartup.Steps();
  EXPECT_FALSE(steps.skinStartupFirstHalf) << "both halves are the thread's";
  ASSERT_TRUE(steps.skinStartupSecondHalf);
  ASSERT_TRUE(steps.registerExitRoutine);
  steps.skinStartupSecondHalf();
  EXPECT_TRUE(SkinAttach().has_value()) << "the engine is loaded once the step returns";
  MainWindow window(test::kSiteAddress, ProgramHandlers());
  EXPECT_NE(QApplication::palette(), before) << "the created window is skinned";
  ExitRoutine();
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace tuxia
