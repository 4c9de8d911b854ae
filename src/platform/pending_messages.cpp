#include "platform/pending_messages.h"

#include <atomic>
#include <thread>
#include <utility>

namespace tuxia::platform {
namespace {

// Read by every thread; the hook itself only by the thread named here.
std::atomic<std::thread::id> hookThread{};

std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void ProcessPendingMessages() {
  if (hookThread.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
  if (Hook()) Hook()();
}

std::function<void()> SetPendingMessagesHook(std::function<void()> hook) {
  hookThread.store(std::thread::id(), std::memory_order_release);
  std::function<void()> previous = std::exchange(Hook(), std::move(hook));
  if (Hook()) hookThread.store(std::this_thread::get_id(), std::memory_order_release);
  return previous;
}

}  // namespace tuxia::platform
