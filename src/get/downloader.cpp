/*
 * Runs a fixed pool of worker threads that take materials from a shared queue in order of arrival.
 * Each worker fetches a picture while holding one of the slots, then, under the shared write gate,
 * saves it, adds its archive line and reports it. Finish closes the queue and joins the workers,
 * which first drain whatever is already queued.
 */
#include "get/downloader.h"

#include <shared_mutex>

#include "platform/transfer_watch.h"

namespace tuxia::get {

Downloader::Downloader(int jobs, RadioButton category, RetryPolicy policy, Pacer& pacer,
                       PictureStore& store, Archive& archive, Reporter& reporter,
                       std::shared_mutex& writeGate)
    : category_(category),
      policy_(policy),
      pacer_(pacer),
      store_(store),
      archive_(archive),
      reporter_(reporter),
      writeGate_(writeGate),
      slots_(jobs) {
  // Workers start at once and block until Add queues a material or Finish closes the queue.
  for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { Work(); });
}

Downloader::~Downloader() { Finish(); }

void Downloader::Add(Material material) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::make_unique<Material>(std::move(material)));
  }
  changed_.notify_one();
}

void Downloader::Finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void Downloader::Work() {
  // Called on each worker's own thread, before its first fetch.
  platform::SetKeepConnections(false);
  for (;;) {
    std::unique_ptr<Material> material;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      // The queue is empty here only after Finish closed it, so every queued material is fetched
      // before a worker ends.
      if (queue_.empty()) return;
      material = std::move(queue_.front());
      queue_.pop_front();
    }
    Fetch(*material);
  }
}

void Downloader::Fetch(const Material& material) {
  Picture picture;
  InSlot([&] { picture = FetchPicture(material, category_, policy_, pacer_); });
  MaterialReport report;
  report.material = &material;
  report.picture = picture.address;
  report.bytes = picture.bytes.size();
  // The file, its archive line and its report go together, or not at all if interrupted.
  std::shared_lock write(writeGate_);
  Saved saved;
  // The store is asked only after a successful fetch; otherwise saved keeps its defaults.
  if (picture.failure.empty()) saved = store_.Save(picture.bytes);
  report.md5 = saved.md5;
  report.file = saved.path;
  if (!picture.failure.empty()) {
    report.failure = picture.failure;
  } else if (saved.outcome == SaveOutcome::kFailed) {
    report.failure = saved.failure;
  } else {
    report.outcome = saved.outcome == SaveOutcome::kSaved ? Outcome::kSaved : Outcome::kExists;
    archive_.Add(material.row[kPageColumn]);
  }
  reporter_.Done(report);
}

}  // namespace tuxia::get
