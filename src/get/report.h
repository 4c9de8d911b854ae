#pragma once
// What tuxia-get tells its user: a JSON line per material (--json), a line per failure, the
// progress line on a terminal and the summary at the end.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/downloader.h"

namespace tuxia::get {

using batch::Material;
using batch::MaterialReport;
using batch::Outcome;

struct ReportSettings {
  bool json = false;
  bool quiet = false;
  bool progress = false;  // standard error is a terminal and the run is not quiet
};

// The JSON object of one material, on one line without its end.
[[nodiscard]] std::string JsonLine(const MaterialReport& report);
// The JSON object of one listed row (--list --json).
[[nodiscard]] std::string JsonListLine(const Material& material);
// "page\trow\ttitle\taddress" in UTF-8 (--list).
[[nodiscard]] std::string ListLine(const Material& material);

// How a run came to its end, for the summary.
enum class Ending { kDone, kInterrupted, kStopped };

// Thread-safe; all output goes through it. Standard output has a lock of its own, so that a line
// that waits for a slow reader there holds up neither the counts nor standard error. The pauses
// of the roads show on the progress line.
class Reporter : public batch::PauseWatch {
 public:
  Reporter(ReportSettings settings, std::FILE* out, std::FILE* err);

  // More materials are known (found on a listing page).
  void Listed(std::size_t count);
  void Done(const MaterialReport& report);
  // A listing page that failed. Counts as a failure.
  void Problem(std::string_view message);
  // A line about the run's course that is no failure (unless quiet).
  void Note(std::string_view message);
  // A line that is no failure and that the user is told even when quiet (the library's).
  void Warn(std::string_view message);
  // A failure that is no material's and no listing page's (the archive's, say). Counts as one.
  void Trouble(std::string_view message);
  // The run ends early for `reason`, said here once; failed materials get no line of their own
  // from now on.
  void Stop(std::string_view reason);
  // The summary (unless quiet), after clearing the progress line: the counts and the failures by
  // reason, with a few of the materials that failed for each.
  void Summary(Ending ending);
  [[nodiscard]] bool AnyFailed() const;
  // A line on standard output, whole.
  void Print(std::string_view line);
  // The errno of the write to standard output that failed (EPIPE: nobody reads it any more), 0
  // while none has; nothing more goes there after one.
  [[nodiscard]] int OutputError() const { return outputError_; }

  void Pausing(batch::Clock::duration pause, std::string_view why) override;
  void Resumed() override;

 private:
  // What failed for one reason.
  struct Failures {
    std::size_t count = 0;
    std::vector<std::string> examples;  // material addresses, the first few
  };

  void Write(std::string_view text);
  void DrawProgress(bool force);
  void ClearProgress();

  ReportSettings settings_;
  std::FILE* out_;
  std::FILE* err_;
  mutable std::mutex mutex_;  // everything but standard output
  std::mutex outMutex_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_{};
  bool lineShown_ = false;
  std::atomic<int> outputError_{0};
  bool stopped_ = false;
  bool troubled_ = false;
  std::size_t total_ = 0;
  std::size_t done_ = 0;
  std::size_t bytes_ = 0;
  std::size_t saved_ = 0;
  std::size_t present_ = 0;
  std::size_t archived_ = 0;
  std::size_t copied_ = 0;     // from the library, as a copy or a link
  std::size_t inLibrary_ = 0;  // left where the library holds them
  std::size_t problems_ = 0;
  std::map<std::string, Failures> failures_;
  struct Pause {
    std::chrono::steady_clock::time_point until;
    std::string why;
  };
  std::map<std::thread::id, Pause> pauses_;  // of the threads pausing now
};

}  // namespace tuxia::get
