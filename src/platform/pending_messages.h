#pragma once
// Dispatch of the window messages waiting in the GUI thread's queue. The application installs
// the real dispatcher at start-up, on the GUI thread; lower layers call ProcessPendingMessages
// without knowing the window toolkit. Only the thread that installed the hook dispatches: a call
// on any other thread (a batch download's worker running the handlers' requests) does nothing,
// as does a call with no hook installed.
#include <functional>

namespace tuxia::platform {

void ProcessPendingMessages();
// Installs `hook` for the calling thread (an empty function removes it) and returns the one it
// replaces. Install and remove on the same thread.
std::function<void()> SetPendingMessagesHook(std::function<void()> hook);

}  // namespace tuxia::platform
