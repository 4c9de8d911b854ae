#include "batch/downloader.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <mutex>
#include <shared_mutex>

#include "platform/shell/image_check.h"
#include "text/codepage.h"

namespace tuxia::batch {
namespace {

// Bodies and pictures are large and short-lived: from 1 MiB up each gets a mapping of its own that
// goes back to the system once freed. Left to itself, glibc keeps a freed buffer in the arena of
// the thread that used it, and the process would hold more than the memory budget lets in flight.
void GiveLargeBuffersMappingsOfTheirOwn() {
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

// A saver's decode, digest and write have the gaps while the site answers; a road's next request
// has none. On a busy machine (or two cores and eight jobs) the savers run after the roads, so
// that a road's next request goes out as soon as the answer before it is read. They still get
// their share of the processor: once as many pictures as jobs wait for them, the roads wait.
void GiveWayToTheRoads() {
  constexpr int kNiceness = 10;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
}

}  // namespace

Downloader::Downloader(int jobs, RadioButton category, RetryPolicy policy, Pacer& pacer,
                       PictureStore& store, MaterialSink& sink,
                       const platform::AbandonSwitch* abandon, std::size_t memoryBudget)
    : category_(category),
      policy_(policy),
      pacer_(pacer),
      store_(store),
      sink_(sink),
      abandon_(abandon),
      memory_(memoryBudget),
      slots_(jobs),
      pictureRoom_(jobs) {
  GiveLargeBuffersMappingsOfTheirOwn();
  // The workers decode pictures and end before this thread does.
  platform::MakeImageDecodingHome();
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
  platform::WatchAbandonSwitch(abandon_);
  for (std::unique_ptr<Material> material; materials_.Pop(material);) {
    Fetched fetched;
    fetched.material = std::move(material);
    // Once stopped, nothing more is placed: the roads report the materials left as stopped.
    const bool stopped = abandon_ != nullptr && abandon_->Thrown();
    if (!stopped) fetched.copy = store_.FromLibrary(*fetched.material);
    if (!fetched.copy) {
      fetched.claim.emplace(memory_);
      InSlot([&] {
        fetched.picture =
            FetchPicture(*fetched.material, category_, policy_, pacer_, &*fetched.claim);
      });
      // The decode itself is the saver's, beside this thread's next road. Its memory is held
      // here: a saver waiting for room would hold up the writes that give memory back.
      fetched.decodeMemory = HoldDecodeMemory(fetched.picture, *fetched.claim);
    }
    pictureRoom_.acquire();
    pictures_.Push(std::move(fetched));
  }
}

void Downloader::Save() {
  GiveWayToTheRoads();
  for (Fetched fetched; pictures_.Pop(fetched);) {
    const MaterialReport report = Write(fetched);
    pictureRoom_.release();
    sink_.Done(report);
    fetched = {};
  }
}

MaterialReport Downloader::Write(Fetched& fetched) {
  if (fetched.copy) return Place(fetched);
  DecodePicture(fetched.picture, &*fetched.claim, fetched.decodeMemory);
  const Picture& picture = fetched.picture;
  MaterialReport report;
  report.material = fetched.material.get();
  report.picture = picture.address;
  report.bytes = picture.bytes.size();
  Saved saved;
  if (picture.failure.empty()) {
    // The file is written whole, or not at all if interrupted.
    std::shared_lock write(writeGate_);
    saved = store_.Save(*fetched.material, picture);
  }
  report.md5 = saved.md5;
  report.file = saved.path;
  report.unrecorded = saved.unrecorded;
  if (!picture.failure.empty()) {
    report.failure = picture.failure;
  } else if (saved.outcome == SaveOutcome::kFailed) {
    report.failure = saved.failure;
    report.writeError = saved.error;
  } else {
    report.outcome = saved.outcome == SaveOutcome::kSaved ? Outcome::kSaved : Outcome::kExists;
  }
  fetched.picture.bytes = Bytes();
  fetched.claim.reset();
  return report;
}

MaterialReport Downloader::Place(Fetched& fetched) {
  const library::Record& record = fetched.copy->record;
  MaterialReport report;
  report.material = fetched.material.get();
  report.picture = Utf8ToGbk(record.picture);
  report.bytes = static_cast<std::size_t>(record.bytes);
  Saved saved;
  {
    std::shared_lock write(writeGate_);
    saved = store_.Place(*fetched.material, *fetched.copy);
  }
  report.md5 = saved.md5;
  report.file = saved.path;
  report.unrecorded = saved.unrecorded;
  switch (saved.outcome) {
    case SaveOutcome::kFailed:
      report.failure = saved.failure;
      report.writeError = saved.error;
      break;
    case SaveOutcome::kExists:
      report.outcome = Outcome::kExists;
      break;
    case SaveOutcome::kInLibrary:
      report.outcome = Outcome::kInLibrary;
      break;
    default:
      report.outcome = Outcome::kCopied;
      break;
  }
  fetched.copy.reset();
  return report;
}

}  // namespace tuxia::batch
