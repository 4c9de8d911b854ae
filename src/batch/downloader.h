#pragma once
// The materials' pictures fetched by `jobs` threads at once, each with its own connections.
// A slot is held for every road, a caller's listing road too, so the site never has more than
// `jobs` requests of ours in flight. A thread keeps its connection from one request to the next
// while the site keeps it open; the picture's download (HTTP/1.0) goes out on it and ends it.
// Pictures are decoded and written by `jobs` threads of their own, so that a fetch does not wait
// for the decoder or the disk; at most `jobs` fetched pictures wait for or undergo their write.
// The bodies the roads download, a picture's decoded pixels and the pictures waiting for their
// write share one memory budget.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "batch/memory_budget.h"
#include "batch/pacing.h"
#include "batch/roads.h"
#include "batch/store.h"
#include "batch/write_gate.h"
#include "platform/transfer_abandon.h"

namespace tuxia::batch {

// A queue that its consumers wait on until it has an item or is closed.
template <typename Item>
class WorkQueue {
 public:
  void Push(Item item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    changed_.notify_one();
  }
  // False once the queue is closed and empty.
  bool Pop(Item& item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    shrunk_.notify_all();
    return true;
  }
  // Waits until at most `count` items wait, or the queue is closed.
  void WaitUntilAtMost(std::size_t count) {
    std::unique_lock lock(mutex_);
    shrunk_.wait(lock, [&] { return closed_ || items_.size() <= count; });
  }
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable shrunk_;
  std::deque<Item> items_;
  bool closed_ = false;
};

inline constexpr int kMaxJobs = 16;

enum class Outcome {
  kSaved,
  kExists,
  kFailed,
  kArchived,   // done by an earlier run, as the caller knows; never fetched
  kCopied,     // placed from the library's copy (Duplicates kCopy, kLink); never fetched
  kInLibrary,  // the library holds it at another path (Duplicates kSkip); never fetched
};

struct MaterialReport {
  const Material* material = nullptr;
  Outcome outcome = Outcome::kFailed;
  std::string picture;  // the picture's address
  std::string file;
  std::string md5;
  std::size_t bytes = 0;
  std::string failure;
  int writeError = 0;  // the errno of a failed write of the file
  // For the user, once a process: the library could not record the file (which is saved).
  std::string unrecorded;
};

// Hears of each material once the downloader is done with it, on the downloader's threads.
class MaterialSink {
 public:
  virtual ~MaterialSink() = default;
  virtual void Done(const MaterialReport& report) = 0;
};

class Downloader {
 public:
  // `jobs` from 1 to kMaxJobs. The report of a material goes to `sink` once its file is written,
  // outside the write gate, so that a report that waits (for a reader of the output, say) holds up
  // no one. Once `abandon` (when given) is thrown, the roads in flight end at once and the
  // materials still waiting are reported without a request, all of them failed with kStopped and
  // none saved. `memoryBudget` bounds the bytes of bodies and pictures in flight. A material whose
  // picture the store's library holds is placed from there, without a request, as the store's
  // Naming::duplicates says (the library and the rule are the store's: Naming::library, on when
  // not null).
  Downloader(int jobs, RadioButton category, RetryPolicy policy, Pacer& pacer, PictureStore& store,
             MaterialSink& sink, const platform::AbandonSwitch* abandon = nullptr,
             std::size_t memoryBudget = kDefaultMemoryBudget);
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  void Add(Material material);
  // Waits until at most `count` materials added wait for a fetcher: a caller that adds them as
  // fast as it lists them holds that many in memory, not the whole search.
  void WaitForRoom(std::size_t count) { materials_.WaitUntilAtMost(count); }
  // Runs `road` on the calling thread in one of the slots.
  template <typename Road>
  void InSlot(Road&& road) {
    slots_.acquire();
    road();
    slots_.release();
  }
  // Waits until every material added has been reported.
  void Finish();
  // Held shared while a material's file is written; whoever holds it alone knows that none is
  // half done. A sink may write what goes with a file (an archive's line) inside it too.
  [[nodiscard]] WriteGate& Gate() { return writeGate_; }

 private:
  struct Fetched {
    std::unique_ptr<Material> material;
    std::optional<LibraryCopy> copy;  // taken from the library instead of fetched
    Picture picture;
    std::optional<MemoryClaim> claim;  // the picture's bytes
    std::size_t decodeMemory = 0;      // of the claim, held for the picture's decoded pixels
  };

  void Fetch();
  void Save();
  // Decodes the picture, writes its file and says how it went; its memory is given back.
  MaterialReport Write(Fetched& fetched);
  // Places the library's copy of the material's picture and says how it went.
  MaterialReport Place(Fetched& fetched);

  RadioButton category_;
  RetryPolicy policy_;
  Pacer& pacer_;
  PictureStore& store_;
  MaterialSink& sink_;
  WriteGate writeGate_;
  const platform::AbandonSwitch* abandon_;
  MemoryBudget memory_;
  std::counting_semaphore<kMaxJobs> slots_;
  std::counting_semaphore<kMaxJobs> pictureRoom_;
  WorkQueue<std::unique_ptr<Material>> materials_;
  WorkQueue<Fetched> pictures_;
  std::vector<std::thread> fetchers_;
  std::vector<std::thread> savers_;
};

}  // namespace tuxia::batch
