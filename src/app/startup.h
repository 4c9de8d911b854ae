#pragma once
// Start-up of the program, in its fixed order. The steps that belong to other layers come in as
// functions so that the order can be driven with stand-ins.
#include <functional>
#include <string>

#include "app/main_window.h"

namespace tuxia {

struct StartupSteps {
  std::function<void()> skinStartupFirstHalf{};
  std::function<void()> registerExitRoutine{};
  std::function<void()> skinStartupSecondHalf{};
  // Run once, from a zero timer queued when the window is first exposed: work that would
  // otherwise slow the first action down, done while the user looks at the window.
  std::function<void()> warmUp{};
};

// With this variable set in its environment the program prints kExposedMark, a space, the
// process's CPU time in microseconds and a newline on its standard output when its window is
// first exposed, so that a start-up benchmark can see when the window is up.
inline constexpr const char* kExposedMarkVariable = "TUXIA_EXPOSED_MARK";
inline constexpr const char* kExposedMark = "exposed";

// Qt ends the process with abort() when no window system plugin can start: no display at all, or
// a display that cannot be opened, or a Wayland session without Qt's Wayland plugin. Called
// before the QApplication is made, this turns that end into a note on standard error that says
// how to start `program` instead, and exit status 1. DisplayOpened(), once the application
// exists, hands Qt's messages back to the handler they had.
void ExplainMissingDisplay(const char* program);
void DisplayOpened();

// Step 1, once the QApplication exists: the style and font size the fixed layout is drawn for,
// and ProcessPendingMessages dispatching the application's queue for the lower layers.
void PrepareProcess();

// Steps 2 to 6: the skin start-up's first half, the exit routine registered, the second half,
// MainWindow created (its `created` handler runs), given the application's window icon and
// shown, then the message loop until the window is closed. Returns the loop's exit code. Once
// the window is first exposed the warm-up is queued.
int RunProgram(const StartupSteps& steps, std::string siteAddress, WindowHandlers handlers);

}  // namespace tuxia
