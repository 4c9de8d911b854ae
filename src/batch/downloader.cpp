#include "batch/downloader.h"

#include "platform/transfer_watch.h"

namespace tuxia::batch {

Downloader::Downloader(int jobs, RadioButton category, RetryPolicy policy, Pacer& pacer,
                       PictureStore& store, MaterialSink& sink, std::shared_mutex& writeGate,
                       const platform::AbandonSwitch* abandon)
    : category_(category),
      policy_(policy),
      pacer_(pacer),
      store_(store),
      sink_(sink),
      writeGate_(writeGate),
      abandon_(abandon),
      slots_(jobs),
      pictureRoom_(jobs) {
  for (int i = 0; i < jobs; ++i) {
    fetchers_.emplace_back([this] { Fetch(); });
    savers_.emplace_back([this] { Save(); });
  }
}

Downloader::~Downloader() { Finish(); }

void Downloader::Add(Material material) {
  materials_.Push(std::make_unique<Material>(std::move(material)));
}

void Downloader::Finish() {
  materials_.Close();
  for (std::thread& fetcher : fetchers_) {
    if (fetcher.joinable()) fetcher.join();
  }
  pictures_.Close();
  for (std::thread& saver : savers_) {
    if (saver.joinable()) saver.join();
  }
}

void Downloader::Fetch() {
  platform::SetKeepConnections(false);
  platform::WatchAbandonSwitch(abandon_);
  for (std::unique_ptr<Material> material; materials_.Pop(material);) {
    Fetched fetched;
    fetched.material = std::move(material);
    InSlot([&] { fetched.picture = FetchPicture(*fetched.material, category_, policy_, pacer_); });
    pictureRoom_.acquire();
    pictures_.Push(std::move(fetched));
  }
}

void Downloader::Save() {
  for (Fetched fetched; pictures_.Pop(fetched);) {
    Report(*fetched.material, fetched.picture);
    fetched = {};
    pictureRoom_.release();
  }
}

void Downloader::Report(const Material& material, const Picture& picture) {
  MaterialReport report;
  report.material = &material;
  report.picture = picture.address;
  report.bytes = picture.bytes.size();
  // The file and its report go together, or not at all if interrupted.
  std::shared_lock write(writeGate_);
  Saved saved;
  if (picture.failure.empty()) saved = store_.Save(picture.bytes);
  report.md5 = saved.md5;
  report.file = saved.path;
  if (!picture.failure.empty()) {
    report.failure = picture.failure;
  } else if (saved.outcome == SaveOutcome::kFailed) {
    report.failure = saved.failure;
  } else {
    report.outcome = saved.outcome == SaveOutcome::kSaved ? Outcome::kSaved : Outcome::kExists;
  }
  sink_.Done(report);
}

}  // namespace tuxia::batch
