// Whole tuxia-get runs of 200 materials from the demo site, with the library (a new one each
// run, so that every picture is fetched and recorded) and with --no-library, the repetitions of
// both interleaved. Prints the ratios of the median wall times and of the median processor
// times of the tuxia-get process (aim: at most 1.05); on a shared machine the processor time is
// the steadier of the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "get_process.h"
#include "site_relay.h"
#include "support/ratio_reporter.h"

namespace {

using namespace tuxia;
namespace fs = std::filesystem;

// The least materials of a run: the first listing pages of 花 that hold as many.
constexpr int kMaterials = 200;

struct Site {
  test::DemoSiteProcess demo;
  std::unique_ptr<test::SiteRelay> relay;
  std::string pages;
};
Site* site = nullptr;
std::map<bool, std::vector<double>> processorTimes;  // of the runs, by library on

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The lines of a --json run: one per material.
std::size_t LinesOf(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

test::GetRun Run(bool library, const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch / "run");
  std::vector<std::string> arguments = {"--no-config", "--site",  site->relay->Root(),
                                        "--json",      "--quiet", "--pages",
                                        site->pages,   "--out",   (scratch / "out").string()};
  if (!library) arguments.push_back("--no-library");
  arguments.push_back("花");
  test::GetSetup setup;
  setup.environment = {"XDG_DATA_HOME=" + (scratch / "data").string()};
  return test::RunGet(arguments, (scratch / "run").string(), setup);
}

void BM_Get(benchmark::State& state) {
  const bool library = state.range(0) != 0;
  const fs::path scratch = fs::temp_directory_path() / "tuxia-library-bench";
  for (auto _ : state) {
    const test::GetRun run = Run(library, scratch);
    state.PauseTiming();
    if (run.status != 0 || LinesOf(run.out) < kMaterials) state.SkipWithError("the run failed");
    processorTimes[library].push_back(run.cpuSeconds);
    state.counters["process_cpu_ms"] = run.cpuSeconds * 1000;
    state.ResumeTiming();
  }
  fs::remove_all(scratch);
}
BENCHMARK(BM_Get)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly();

// The pages from 1 that list at least 200 materials; a first run through the relay, after which
// it answers from what it kept, so that the site's own work is not measured.
bool Prepare(Site& s) {
  if (s.demo.Host().empty()) return false;
  s.relay = std::make_unique<test::SiteRelay>(s.demo.Host());
  const fs::path scratch = fs::temp_directory_path() / "tuxia-library-bench";
  for (int last = 1; last <= 20; ++last) {
    s.pages = "1-" + std::to_string(last);
    const test::GetRun run = Run(false, scratch);
    if (run.status != 0) return false;
    if (LinesOf(run.out) >= kMaterials) {
      std::printf("--pages %s: %zu materials\n", s.pages.c_str(), LinesOf(run.out));
      s.relay->RememberAnswers();
      return Run(false, scratch).status == 0;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the two in turn, so that a busy moment of the machine falls on both.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  Site s;
  site = &s;
  if (!Prepare(s)) {
    std::fprintf(stderr, "the demo site did not list %d materials\n", kMaterials);
    return 1;
  }
  tuxia::bench::RatioReporter reporter(tuxia::bench::RatioReporter::Clock::kReal);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("with the library / --no-library, median time (aim at most 1.05)", "BM_Get/1",
                      "BM_Get/0");
  const double without = Median(processorTimes[false]);
  if (without > 0) {
    std::printf(
        "with the library / --no-library, median processor time of tuxia-get (aim at "
        "most 1.05) = %.2f (%.0f ms / %.0f ms)\n",
        Median(processorTimes[true]) / without, Median(processorTimes[true]) * 1000,
        without * 1000);
  }
  benchmark::Shutdown();
  return 0;
}
