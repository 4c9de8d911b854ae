#include "platform/transfer_progress.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace tuxia::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Read by every thread; the hook and the time below only by the thread named here.
std::atomic<std::thread::id> hookThread{};

std::function<void(TransferProgress)>& Hook() {
  static std::function<void(TransferProgress)> hook;
  return hook;
}

Clock::time_point& LastReport() {
  static Clock::time_point last;
  return last;
}

}  // namespace

void ReportTransferProgress(TransferProgress progress) {
  if (hookThread.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
  const Clock::time_point now = Clock::now();
  if (now - LastReport() < std::chrono::milliseconds(kTransferProgressIntervalMs)) return;
  LastReport() = now;
  // The hook may run anything, even a transfer of its own; it reports into a copy of itself.
  const std::function<void(TransferProgress)> hook = Hook();
  hook(progress);
}

std::function<void(TransferProgress)> SetTransferProgressHook(
    std::function<void(TransferProgress)> hook) {
  hookThread.store(std::thread::id(), std::memory_order_release);
  std::function<void(TransferProgress)> previous = std::exchange(Hook(), std::move(hook));
  LastReport() = {};
  if (Hook()) hookThread.store(std::this_thread::get_id(), std::memory_order_release);
  return previous;
}

}  // namespace tuxia::platform
