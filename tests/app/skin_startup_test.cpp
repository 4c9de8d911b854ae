// The skin start-up begun on a thread of its own: the window's creation joins it before the skin
// is attached, so the engine that thread loaded is there for the GUI thread, and the window is
// skinned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "app/program.h"
#include "gui_support.h"
#include "module/skin.h"

namespace tuxia {
namespace {

TEST(SkinStartupThread, TheWindowsCreationJoinsItBeforeTheSkinIsAttached) {
  const QPalette before = QApplication::palette();
  SkinStartupThread skinStartup;
  const StartupSteps steps = skinStartup.Steps();
  EXPECT_FALSE(steps.skinStartupFirstHalf) << "both halves are the thread's";
  EXPECT_FALSE(steps.skinStartupSecondHalf) << "both halves are the thread's";
  ASSERT_TRUE(steps.registerExitRoutine);
  MainWindow window(test::kSiteAddress, skinStartup.Handlers(ProgramHandlers()));
  EXPECT_NE(QApplication::palette(), before) << "the created window is skinned";
  EXPECT_TRUE(SkinAttach().has_value()) << "the engine is loaded";
  ExitRoutine();
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace tuxia
