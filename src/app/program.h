#pragma once
// The program's bindings to the lower layers: the skin engine's start-up steps, the exit routine
// and the handler of every control event.
#include <functional>
#include <thread>

#include "app/main_window.h"
#include "app/startup.h"

namespace tuxia {

// The skin start-up's two halves around the registration of ExitRoutine.
[[nodiscard]] StartupSteps ProgramSteps();
// Both halves of the skin start-up, one after the other.
void RunSkinStartup();

// The skin start-up's two halves begun on a thread of their own at the program's first line:
// the guest machine's creation and the engine's loading need nothing of the window system, so
// they run while it starts and while the window builds its controls. The guest is used by one
// thread at a time: the thread is joined when the window is created, before the skin is attached.
// When no thread can be started, the halves run on the calling thread at the join. `startup` is
// the work of the thread (a test's may take its time).
class SkinStartupThread {
 public:
  explicit SkinStartupThread(std::function<void()> startup = RunSkinStartup);
  ~SkinStartupThread();
  SkinStartupThread(const SkinStartupThread&) = delete;
  SkinStartupThread& operator=(const SkinStartupThread&) = delete;

  // ProgramSteps without the halves, which are the thread's.
  [[nodiscard]] StartupSteps Steps();
  // `handlers` whose created event joins the thread first.
  [[nodiscard]] WindowHandlers Handlers(WindowHandlers handlers);

 private:
  void Join();

  std::function<void()> startup_;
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
