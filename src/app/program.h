#pragma once
// The program's bindings to the lower layers: the skin engine's start-up steps, the exit routine
// and the handler of every control event.
#include <thread>

#include "app/main_window.h"
#include "app/startup.h"

namespace tuxia {

// The skin start-up's two halves around the registration of ExitRoutine.
[[nodiscard]] StartupSteps ProgramSteps();

// The skin start-up's two halves begun on a thread of their own at the program's first line:
// the guest machine's creation and the engine's loading need nothing of the window system, so
// they run while it starts. The guest is used by one thread at a time: the thread is joined
// before the window, whose creation attaches the skin, exists. When no thread can be started,
// the halves run on the calling thread at the join.
class SkinStartupThread {
 public:
  SkinStartupThread();
  ~SkinStartupThread();
  SkinStartupThread(const SkinStartupThread&) = delete;
  SkinStartupThread& operator=(const SkinStartupThread&) = delete;

  // ProgramSteps with the halves' place taken by the join, after the exit routine's
  // registration.
  [[nodiscard]] StartupSteps Steps();

 private:
  void Join();

  std::thread thread_;
  bool started_ = false;
};
// 按钮1 the search, 按钮2 the page jump, the list's left click the preview, its right click the
// context menu, 下载 the save, 标签1 the site; the created event attaches the skin and adds
// 下载全部 to the menu, which saves what the search or page jump last filled the list with.
[[nodiscard]] WindowHandlers ProgramHandlers();
// Run once at process end: the skin engine's loader instance released, SearchToken released.
void ExitRoutine();

}  // namespace tuxia
