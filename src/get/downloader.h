#pragma once
// The materials' pictures fetched by --jobs threads at once, each with its own connections.
// A slot is held for every road, the listing's too, so the site never has more than --jobs
// requests of ours in flight, and every connection closes with its request, so none waits
// idle either.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "get/options.h"
#include "get/pacing.h"
#include "get/report.h"
#include "get/roads.h"
#include "get/store.h"

namespace tuxia::get {

class Downloader {
 public:
  // `writeGate` is held shared while a material's file, archive line and report are written;
  // whoever holds it alone knows that none is half done.
  Downloader(int jobs, RadioButton category, RetryPolicy policy, Pacer& pacer, PictureStore& store,
             Archive& archive, Reporter& reporter, std::shared_mutex& writeGate);
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  void Add(Material material);
  // Runs `road` on the calling thread in one of the slots.
  template <typename Road>
  void InSlot(Road&& road) {
    slots_.acquire();
    road();
    slots_.release();
  }
  // Waits until every material added has been reported.
  void Finish();

 private:
  void Work();
  void Fetch(const Material& material);

  RadioButton category_;
  RetryPolicy policy_;
  Pacer& pacer_;
  PictureStore& store_;
  Archive& archive_;
  Reporter& reporter_;
  std::shared_mutex& writeGate_;
  std::counting_semaphore<kMaxJobs> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Material>> queue_;
  bool closed_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tuxia::get
