#pragma once
// Progress of the transfer that the calling thread runs, for a window that keeps drawing while
// it waits. The HTTP clients report from their libcurl progress callbacks; the application
// installs the hook on its GUI thread. Reports from any other thread, and reports with no hook
// installed, do nothing, so worker threads never reach the window toolkit.
#include <cstdint>
#include <functional>

namespace tuxia::platform {

struct TransferProgress {
  std::int64_t received = 0;  // body bytes so far
  std::int64_t total = 0;     // announced body length, 0 when not known
};

// At most one report every kTransferProgressInterval reaches the hook.
inline constexpr int kTransferProgressIntervalMs = 33;

void ReportTransferProgress(TransferProgress progress);
// Installs `hook` for the calling thread (an empty function removes it) and returns the one it
// replaces. Install and remove on the same thread.
std::function<void(TransferProgress)> SetTransferProgressHook(
    std::function<void(TransferProgress)> hook);

}  // namespace tuxia::platform
