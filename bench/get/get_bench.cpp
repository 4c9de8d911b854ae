// tuxia-get's downloads of 100 materials from the demo site behind a relay that delays every
// answer by 20 ms, with 1, 4 and 8 jobs. The floor of a run is its requests × 20 ms / jobs:
// what the delay alone costs when the jobs are always busy. Prints each run against its floor
// and how much faster 8 jobs are than 1 (aims: at most 1.3 × the floor with 8 jobs, at least
// 6 × faster than 1 job).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/downloader.h"
#include "batch/roads.h"
#include "net/site.h"
#include "site_relay.h"
#include "support/ratio_reporter.h"
#include "text/codepage.h"

namespace {

using namespace tuxia;
using namespace tuxia::batch;

// Counts the materials that failed.
class FailureCount : public MaterialSink {
 public:
  void Done(const MaterialReport& report) override {
    if (report.outcome == Outcome::kFailed) ++failed;
  }
  std::atomic<int> failed = 0;
};

constexpr int kMaterials = 100;
constexpr int kDelayMs = 20;

struct Site {
  test::DemoSiteProcess demo;
  std::unique_ptr<test::SiteRelay> relay;
  std::vector<Material> materials;
};
Site* site = nullptr;
std::map<int, std::size_t> requestsOfRun;  // by jobs

void BM_Download(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  Pacer pacer(0);
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tuxia-get-bench-" + std::to_string(jobs));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    site->relay->ClearRequests();
    state.ResumeTiming();
    {
      PictureStore store(folder.string());
      FailureCount failures;
      Downloader downloader(jobs, RadioButton::Element, RetryPolicy{0}, pacer, store, failures);
      for (const Material& material : site->materials) downloader.Add(material);
      downloader.Finish();
      if (failures.failed > 0) state.SkipWithError("a material failed");
    }
    state.PauseTiming();
    requestsOfRun[jobs] = site->relay->Requests().size();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(requestsOfRun[jobs]);
}
BENCHMARK(BM_Download)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// The first 100 materials of the search's listing pages.
bool FindMaterials(Site& s) {
  if (s.demo.Host().empty()) return false;
  s.relay = std::make_unique<test::SiteRelay>(s.demo.Host(), std::chrono::milliseconds(kDelayMs));
  SetSiteHost(s.relay->Host());
  Pacer pacer(0);
  Listing listing = SearchListing(Gbk("花"), RadioButton::Element, {}, pacer);
  for (int page = 2; listing.materials.size() < kMaterials && page < 10; ++page) {
    for (Material& m : JumpListing(page, RadioButton::Element, {}, pacer).materials) {
      listing.materials.push_back(std::move(m));
    }
  }
  if (listing.materials.size() < kMaterials) return false;
  listing.materials.resize(kMaterials);
  s.materials = std::move(listing.materials);
  // The site's own work (drawing pictures, building pages) is not what is measured: after the
  // first run the relay answers from what it has kept, still after the delay.
  s.relay->RememberAnswers();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Site s;
  site = &s;
  if (!FindMaterials(s)) {
    std::fprintf(stderr, "the demo site did not list %d materials\n", kMaterials);
    return 1;
  }
  tuxia::bench::RatioReporter reporter(tuxia::bench::RatioReporter::Clock::kReal);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const int jobs : {1, 4, 8}) {
    const double seconds = reporter.Time("BM_Download/" + std::to_string(jobs)) / 1000;
    const double floor = static_cast<double>(requestsOfRun[jobs]) * kDelayMs / 1000 / jobs;
    if (seconds > 0 && floor > 0) {
      std::printf("--jobs %d: median %.3f s, floor %.3f s (%zu requests), time / floor = %.2f\n",
                  jobs, seconds, floor, requestsOfRun[jobs], seconds / floor);
    }
  }
  reporter.PrintRatio("--jobs 1 / --jobs 8, median time (aim at least 6)", "BM_Download/1",
                      "BM_Download/8");
  benchmark::Shutdown();
  return 0;
}
