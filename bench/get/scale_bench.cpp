// tuxia-get at scale: one `--pages 1-` run of N materials (100,000 unless given) from the demo
// site's large catalogue into one folder, with a library of its own, then the same run again
// with everything present. For each tenth of the materials it prints the time per material and
// the resident memory of the tuxia-get process, then the ratios that should stay near 1: the
// last tenth's time per material over the first's, the most memory over the memory after the
// first tenth, and the same time ratio of the rerun (aim: at most 1.2 each).
//
//   tuxia_get_scale_bench [materials] [folder] [tuxia-get options...]
//
// The folder (a new one in the temporary folder when not given) is emptied first and removed at
// the end; the run takes about 500 MB of disk and some minutes per 100,000 materials.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using tuxia::bench::ChildProcess;

constexpr int kSteps = 10;
constexpr double kAim = 1.2;

struct Step {
  long materials = 0;  // done by the step's end
  double msPerMaterial = 0;
  long residentKiB = 0;  // at the step's end
  long peakKiB = 0;      // the most seen during the step
};

struct Run {
  std::vector<Step> steps;
  long lines = 0;
  int status = -1;
};

// Runs tuxia-get to its end, reading its JSON lines; the resident memory is read every 100
// lines and at each step's end.
Run Measure(const std::vector<std::string>& arguments, const std::string& dataHome, long total) {
  Run run;
  ChildProcess get(arguments, {"XDG_DATA_HOME=" + dataHome});
  if (!get.Started()) return run;
  const long stepSize = std::max(1L, total / kSteps);
  double stepStart = 0;
  long peak = 0;
  for (std::string line = get.ReadLine(); !line.empty(); line = get.ReadLine()) {
    ++run.lines;
    if (run.lines % 100 == 0) peak = std::max(peak, get.ResidentKiB());
    if (run.lines % stepSize != 0) continue;
    const double now = get.ElapsedMs();
    const long resident = get.ResidentKiB();
    run.steps.push_back({run.lines, (now - stepStart) / static_cast<double>(stepSize), resident,
                         std::max(peak, resident)});
    stepStart = now;
    peak = 0;
  }
  const int wait = get.Wait();
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return run;
}

void PrintTable(const char* title, const Run& run) {
  std::printf("\n%s: %ld materials, exit status %d\n", title, run.lines, run.status);
  std::printf("%12s %16s %14s %14s\n", "materials", "ms per material", "RSS MiB (end)",
              "RSS MiB (max)");
  for (const Step& step : run.steps) {
    std::printf("%12ld %16.3f %14.1f %14.1f\n", step.materials, step.msPerMaterial,
                step.residentKiB / 1024.0, step.peakKiB / 1024.0);
  }
}

// Prints "label = ratio (aim at most 1.2): met|missed"; gives whether it was met.
bool PrintRatio(const char* label, double ratio) {
  const bool met = ratio > 0 && ratio <= kAim;
  std::printf("%s = %.2f (aim at most %.1f): %s\n", label, ratio, kAim, met ? "met" : "missed");
  return met;
}

double TimeRatio(const Run& run) {
  if (run.steps.size() < 2 || run.steps.front().msPerMaterial <= 0) return 0;
  return run.steps.back().msPerMaterial / run.steps.front().msPerMaterial;
}

double MemoryRatio(const Run& run) {
  if (run.steps.empty() || run.steps.front().residentKiB <= 0) return 0;
  long most = 0;
  for (const Step& step : run.steps) most = std::max(most, step.peakKiB);
  return static_cast<double>(most) / static_cast<double>(run.steps.front().residentKiB);
}

long Number(std::string_view text) {
  long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long total = argc > 1 ? Number(argv[1]) : 100'000;
  if (total < kSteps) {
    std::fprintf(stderr,
                 "usage: tuxia_get_scale_bench [materials, 10 or more] [folder] "
                 "[tuxia-get options...]\n");
    return 2;
  }
  const fs::path folder =
      argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tuxia-get-scale-bench";
  fs::remove_all(folder);
  fs::create_directories(folder / "data");

  ChildProcess site({TUXIA_DEMO_SITE, "--materials", std::to_string(total), "0"});
  const std::string listening = site.ReadLine();
  const std::size_t at = listening.find("http://");
  if (at == std::string::npos) {
    std::fprintf(stderr, "the demo site did not start\n");
    return 1;
  }
  std::vector<std::string> arguments = {TUXIA_GET, "--no-config",
                                        "--site",  listening.substr(at, listening.size() - at - 1),
                                        "--json",  "--quiet",
                                        "--pages", "1-",
                                        "--out",   (folder / "out").string()};
  for (int i = 3; i < argc; ++i) arguments.emplace_back(argv[i]);
  arguments.emplace_back("花");

  const std::string dataHome = (folder / "data").string();
  const Run first = Measure(arguments, dataHome, total);
  PrintTable("first run (every picture fetched and recorded)", first);
  const Run again = Measure(arguments, dataHome, total);
  PrintTable("rerun (every picture present)", again);
  std::printf("\n");
  bool met = first.lines == total && again.lines == total && first.status == 0 && again.status == 0;
  if (!met) std::printf("a run did not give one line per material, or failed\n");
  met =
      PrintRatio("first run: last tenth / first tenth, time per material", TimeRatio(first)) && met;
  met = PrintRatio("first run: most resident memory / resident memory after the first tenth",
                   MemoryRatio(first)) &&
        met;
  met = PrintRatio("rerun: last tenth / first tenth, time per material", TimeRatio(again)) && met;
  std::printf("rerun: most resident memory / after the first tenth = %.2f\n", MemoryRatio(again));
  fs::remove_all(folder);
  return met ? 0 : 1;
}
