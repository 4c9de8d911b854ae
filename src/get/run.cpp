#include "get/run.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/downloader.h"
#include "get/archive.h"
#include "get/config.h"
#include "get/met_keys.h"
#include "get/options.h"
#include "get/report.h"
#include "library/library.h"
#include "net/site.h"
#include "platform/transfer_watch.h"
#include "text/codepage.h"

namespace tuxia::get {
namespace {

using batch::Listing;
using batch::Pacer;
using batch::RetryPolicy;

// What ends the run early needs: the gate of the downloader's writes while it writes, the
// reporter, whether the summary has been said. `ending` is held while the summary is said and
// while the run hands the gate or the reporter back.
struct RunState {
  Reporter* reporter = nullptr;
  std::mutex ending;
  batch::WriteGate* writeGate = nullptr;
  std::atomic<bool> over{false};
};

// Waits until no file or archive line is half written, and keeps it so: the process ends next.
void HoldEveryWrite(RunState& state) {
  state.ending.lock();
  if (state.writeGate != nullptr) state.writeGate->lock();
}

// Ends the process once no file or archive line is half written, with the summary.
[[noreturn]] void EndRun(RunState& state, Ending ending, int status) {
  HoldEveryWrite(state);
  if (!state.over.exchange(true)) state.reporter->Summary(ending);
  _exit(status);
}

// Standard output failed: quietly with the broken pipe's status when nobody reads it any more,
// else with the system's reason, the summary and 1.
[[noreturn]] void EndForOutput(RunState& state) {
  HoldEveryWrite(state);
  const int error = state.over.exchange(true) ? 0 : state.reporter->OutputError();
  if (error == 0 || error == EPIPE) _exit(128 + SIGPIPE);
  state.reporter->Stop("cannot write standard output: " + std::string(std::strerror(error)));
  state.reporter->Summary(Ending::kStopped);
  _exit(kExitFailures);
}

// Whether the material's picture is on disk: saved, present, copied from the library or left
// in it.
bool OnDisk(Outcome outcome) {
  return outcome == Outcome::kSaved || outcome == Outcome::kExists || outcome == Outcome::kCopied ||
         outcome == Outcome::kInLibrary;
}

// Each material done is archived once its picture is on disk, then reported. A write that failed
// as every later one would (no permission, no space) ends the run at once.
class ArchivingSink : public batch::MaterialSink {
 public:
  ArchivingSink(Archive& archive, RunState& state) : archive_(archive), state_(state) {}
  void Done(const MaterialReport& report) override {
    Reporter& reporter = *state_.reporter;
    if (!report.unrecorded.empty()) reporter.Warn(report.unrecorded);
    if (OnDisk(report.outcome)) {
      std::string error;
      bool added = false;
      {
        const std::shared_lock write(*state_.writeGate);
        added = archive_.Add(report.material->row[kPageColumn], &error);
      }
      // Said once: the next failure is most likely the same one.
      if (!added && !archiveFailed_.exchange(true)) reporter.Trouble(error);
    }
    const bool stops =
        report.outcome == Outcome::kFailed && batch::FailsForEveryFile(report.writeError);
    if (stops) reporter.Stop(report.failure);
    reporter.Done(report);
    if (stops) EndRun(state_, Ending::kStopped, kExitFailures);
  }

 private:
  Archive& archive_;
  RunState& state_;
  std::atomic<bool> archiveFailed_{false};
};

int Usage(const Terminal& terminal, const std::string& error) {
  std::fprintf(terminal.err, "tuxia-get: %s\n%s", error.c_str(),
               "Try 'tuxia-get --help' for more information.\n");
  return kExitUsage;
}

int SignalStatus(int signal) { return signal == SIGINT ? kExitInterrupted : 128 + signal; }

// Waits for SIGINT, SIGTERM or SIGPIPE (blocked in every thread; the reporter raises SIGPIPE
// when a write to standard output fails) and ends the process once no file or archive line is
// half written: with the summary after an interrupt, as EndForOutput says after SIGPIPE.
// The summary may wait for a stalled standard error; a second SIGINT or SIGTERM ends the process
// at once (a file being written is unnamed until whole, so it goes with the process).
void WatchInterrupts(RunState& state, sigset_t signals) {
  std::thread([&state, signals] {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    std::thread([&state, signal] {
      if (signal == SIGPIPE) EndForOutput(state);
      EndRun(state, Ending::kInterrupted, SignalStatus(signal));
    }).detach();
    for (int again = 0; sigwait(&signals, &again) == 0;) {
      if (again != SIGPIPE) _exit(SignalStatus(again));
    }
  }).detach();
}

// What tells a material from the others on the listing pages: its address, or its whole row
// when it has none.
std::string MaterialKey(const Material& material) {
  const auto& row = material.row;
  if (!row[kPageColumn].empty()) return row[kPageColumn];
  std::string key;
  for (const std::string& field : row) key += field + '\n';
  return key;
}

// Adds `materials` to `met`; for each, whether it was not met before (on an earlier page, or
// earlier on this one).
std::vector<bool> Meet(const std::vector<Material>& materials, MetKeys& met) {
  std::vector<bool> fresh;
  fresh.reserve(materials.size());
  for (const Material& material : materials) fresh.push_back(met.Insert(MaterialKey(material)));
  return fresh;
}

// Materials listed and waiting for a fetcher before the walk reads its next listing page: a
// few pages' worth, so that the fetchers never wait for the walk and a search of any length
// holds no more of its materials in memory.
constexpr std::size_t kMaterialsAhead = 128;

// Failing listing pages in a row that end a walk over a range with its end.
constexpr int kFailedPagesInARow = 3;

// The listing pages one after another on this thread (SearchToken is the process's one), each
// page's materials handed to the downloader (or printed, for --list) as soon as it is read. The
// pages ascend, so the first page without materials ends the walk: those after it lie past the
// search's last as well. So does a page that lists only materials met before in this walk, as
// a site that answers every later page with its last one does; and a page that failed after
// its tries when the walk runs to the search's end, or the third failing page in a row of a
// range with its end. So does `onMaterials` when it returns false. It is given a page's
// materials and, for each, whether the walk meets it for the first time.
template <typename OnMaterials>
void WalkListing(const Options& options, const RetryPolicy& policy, Pacer& pacer,
                 Reporter& reporter, OnMaterials&& onMaterials,
                 const std::function<void(const std::function<void()>&)>& inSlot) {
  Listing first;
  inSlot([&] { first = batch::SearchListing(options.keyword, options.category, policy, pacer); });
  if (!first.failure.empty()) {
    reporter.Problem("the search failed: " + first.failure);
    return;
  }
  MetKeys met;
  int failedInARow = 0;
  for (const int page : options.pages) {
    const std::string named = "listing page " + std::to_string(page);
    Listing listing;
    if (page == 1) {
      listing = std::move(first);
    } else {
      inSlot([&] { listing = batch::JumpListing(page, options.category, policy, pacer); });
    }
    if (!listing.failure.empty()) {
      ++failedInARow;
      if (options.pagesToEnd) {
        reporter.Problem(named + " failed: " + listing.failure + "; the walk ends there");
        return;
      }
      reporter.Problem(named + " failed: " + listing.failure);
      if (failedInARow == kFailedPagesInARow) {
        reporter.Note(std::to_string(failedInARow) +
                      " listing pages in a row failed; the walk ends there");
        return;
      }
      continue;
    }
    failedInARow = 0;
    if (listing.materials.empty()) {
      reporter.Note(named + " has no materials; the walk ends there");
      return;
    }
    std::vector<bool> fresh = Meet(listing.materials, met);
    if (std::find(fresh.begin(), fresh.end(), true) == fresh.end()) {
      reporter.Note(named + " lists only materials of earlier pages; the walk ends there");
      return;
    }
    if (!onMaterials(std::move(listing.materials), std::move(fresh))) return;
  }
}

int ListOnly(const Options& options, const RetryPolicy& policy, Pacer& pacer, Reporter& reporter) {
  const auto direct = [](const std::function<void()>& road) { road(); };
  WalkListing(
      options, policy, pacer, reporter,
      [&](std::vector<Material> materials, std::vector<bool>) {
        for (const Material& material : materials) {
          reporter.Print(options.json ? JsonListLine(material) : ListLine(material));
        }
        return true;
      },
      direct);
  return reporter.AnyFailed() ? kExitFailures : kExitDone;
}

// The library of the run, or null when it is off or unavailable; what the user must hear of it
// is said here, once.
std::unique_ptr<library::Library> OpenLibrary(const Options& options, const Terminal& terminal) {
  if (!options.library) return nullptr;
  library::Opened opened = library::Library::Open(library::DefaultLibraryFile());
  if (!opened.notice.empty()) std::fprintf(terminal.err, "tuxia-get: %s\n", opened.notice.c_str());
  if (!opened.library) {
    std::fprintf(terminal.err,
                 "tuxia-get: the library is unavailable (%s); pictures are saved "
                 "without their records\n",
                 opened.unavailable.c_str());
  }
  return std::move(opened.library);
}

int Download(const Options& options, const RetryPolicy& policy, Pacer& pacer, RunState& state,
             const Terminal& terminal) {
  Reporter& reporter = *state.reporter;
  std::string error;
  if (!batch::MakeFolder(options.out, &error)) {
    std::fprintf(terminal.err, "tuxia-get: %s\n", error.c_str());
    return kExitFailures;
  }
  Archive archive;
  if (!options.archive.empty() && !archive.Open(options.archive, &error)) {
    std::fprintf(terminal.err, "tuxia-get: %s\n", error.c_str());
    return kExitFailures;
  }
  batch::Naming naming;
  naming.name = options.name;
  naming.keyword = GbkToUtf8(options.keyword);
  naming.category = options.category;
  naming.writeInfo = options.writeInfo;
  const std::unique_ptr<library::Library> library = OpenLibrary(options, terminal);
  naming.library = library.get();
  naming.host = SiteHost();
  naming.duplicates = options.duplicates;
  batch::PictureStore store(options.out, std::move(naming));
  ArchivingSink sink(archive, state);
  batch::Downloader downloader(options.jobs, options.category, policy, pacer, store, sink, nullptr,
                               options.maxMemory);
  {
    // Before any material is added, so before the sink hears of one.
    const std::lock_guard end(state.ending);
    state.writeGate = &downloader.Gate();
  }
  int archivedInARow = 0;
  WalkListing(
      options, policy, pacer, reporter,
      [&](std::vector<Material> materials, std::vector<bool> fresh) {
        for (std::size_t i = 0; i < materials.size(); ++i) {
          Material& material = materials[i];
          const std::string& address = material.row[kPageColumn];
          // A material that two pages list is fetched once.
          if (!address.empty() && !fresh[i]) continue;
          reporter.Listed(1);
          if (!archive.Holds(address)) {
            archivedInARow = 0;
            downloader.Add(std::move(material));
            continue;
          }
          MaterialReport report;
          report.material = &material;
          report.outcome = Outcome::kArchived;
          reporter.Done(report);
          if (++archivedInARow == options.stopAfterSeen) {
            reporter.Note(std::to_string(archivedInARow) +
                          " materials in a row were in the archive; the run ends there");
            return false;
          }
        }
        downloader.WaitForRoom(kMaterialsAhead);
        return true;
      },
      [&](const std::function<void()>& road) { downloader.InSlot(road); });
  downloader.Finish();
  if (reporter.OutputError() != 0) EndForOutput(state);
  const std::lock_guard end(state.ending);
  state.writeGate = nullptr;
  if (!state.over.exchange(true)) reporter.Summary(Ending::kDone);
  return reporter.AnyFailed() ? kExitFailures : kExitDone;
}

}  // namespace

int RunGet(std::span<const std::string_view> arguments, std::string_view defaultHost,
           std::string_view version, const Terminal& terminal) {
  const ParsedOptions parsed = ParseOptionsWithConfig(arguments);
  if (!parsed.options) return Usage(terminal, parsed.error);
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(UsageText().c_str(), terminal.out);
    return kExitDone;
  }
  if (options.version) {
    std::fprintf(terminal.out, "tuxia-get %.*s\n", static_cast<int>(version.size()),
                 version.data());
    return kExitDone;
  }
  if (options.category == RadioButton::WordArt && options.pages != std::vector<int>{1}) {
    return Usage(terminal, "word art has one listing page only (--pages 1)");
  }
  if (options.stopAfterSeen > 0 && options.archive.empty() && !options.list) {
    return Usage(terminal, "--stop-after-seen needs --archive");
  }
  if (options.category == RadioButton::WordArt && !options.list) {
    std::fprintf(terminal.err, "tuxia-get: word art has no picture road; nothing is saved\n");
    return kExitFailures;
  }
  // Blocked before any thread starts, so that every thread inherits the mask and only the
  // interrupt watcher receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SetSiteHost(options.siteHost.empty() ? defaultHost : options.siteHost);
  platform::SetKeepConnections(false);
  Pacer pacer(options.rate, options.limitRate);
  Reporter reporter({options.json, options.quiet, terminal.errIsTerminal && !options.quiet},
                    terminal.out, terminal.err);
  RetryPolicy policy{options.retries};
  policy.maxWait = std::chrono::seconds(options.maxWait);
  policy.pauses = &reporter;
  // Never destroyed: the interrupt watcher may use it until the process has ended.
  static RunState& state = *new RunState;
  state.reporter = &reporter;
  WatchInterrupts(state, signals);
  const int status = options.list ? ListOnly(options, policy, pacer, reporter)
                                  : Download(options, policy, pacer, state, terminal);
  if (reporter.OutputError() != 0) EndForOutput(state);
  // The reporter goes with this call; an interrupt from now on only ends the process.
  const std::lock_guard end(state.ending);
  state.over = true;
  return status;
}

}  // namespace tuxia::get
