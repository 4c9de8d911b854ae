// Start-up of the whole program against two yardsticks built from bare_window.cpp: the bare Qt 6
// Widgets program with the same window and controls, and the library floor, that program with
// the program's libraries (zlib, libcurl, PCRE2, Unicorn, libcrypto, SQLite) loaded at start and
// never called.
// Each is started as a new process on the offscreen platform (or the platform QT_QPA_PLATFORM
// names), in turn, 20 times each. Times from the start of the process to its window's first
// exposure (wall time, and the process's CPU time as it prints it then), and its resident memory
// 300 ms after that, with the window shown and the program idle.
// Fairness: all build the same controls under the same style and font and are timed to the same
// event by the same runner; the floor carries what the libraries cost, so the program's ratio to
// it is what the program's own start-up work costs.
// Further programs given on the command line (another build, say) are measured in the same
// rounds, each against the same yardsticks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace tuxia {
namespace {

constexpr int kRuns = 20;
constexpr auto kSettle = std::chrono::milliseconds(300);
constexpr double kTimeAim = 1.2;
constexpr double kMemoryAim = 1.25;
constexpr double kFloorTimeAim = 1.1;
constexpr double kFloorMemoryAim = 1.25;

struct Runs {
  std::string program;
  std::vector<double> wallMs, cpuMs, residentMiB;
};

bool RunOnce(Runs& runs) {
  bench::ChildProcess child({runs.program}, {"TUXIA_EXPOSED_MARK=1"});
  long long cpuUs = 0;
  const std::string line = child.ReadLine();
  const double wallMs = child.ElapsedMs();
  if (std::sscanf(line.c_str(), "exposed %lld", &cpuUs) != 1) return false;
  std::this_thread::sleep_for(kSettle);
  const long kib = child.ResidentKiB();
  child.End();
  runs.wallMs.push_back(wallMs);
  runs.cpuMs.push_back(static_cast<double>(cpuUs) / 1000);
  runs.residentMiB.push_back(static_cast<double>(kib) / 1024);
  return true;
}

void PrintFigure(const char* name, const std::vector<double>& values, const char* unit) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  std::printf("  %-14s median %7.2f %s  (min %.2f, max %.2f)\n", name, bench::Median(values), unit,
              *low, *high);
}

// An aim of 0 prints the ratio alone.
void PrintRatio(const char* name, const std::vector<double>& ours,
                const std::vector<double>& yardstick, double aim) {
  const double ratio = bench::Median(ours) / bench::Median(yardstick);
  if (aim <= 0) {
    std::printf("  ratio %-12s %.2f\n", name, ratio);
    return;
  }
  std::printf("  ratio %-12s %.2f  aim: at most %.2f: %s\n", name, ratio, aim,
              ratio <= aim ? "met" : "NOT met");
}

void Print(const Runs& runs) {
  std::printf("%s (%zu runs)\n", runs.program.c_str(), runs.wallMs.size());
  PrintFigure("to exposed", runs.wallMs, "ms");
  PrintFigure("CPU to exposed", runs.cpuMs, "ms");
  PrintFigure("resident", runs.residentMiB, "MiB");
}

}  // namespace
}  // namespace tuxia

int main(int argc, char** argv) {
  using tuxia::Runs;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<Runs> all{{TUXIA_BARE_WINDOW, {}, {}, {}}, {TUXIA_LIBRARY_FLOOR, {}, {}, {}}};
  if (argc == 1) all.push_back({TUXIA_PROGRAM, {}, {}, {}});
  for (int i = 1; i < argc; ++i) all.push_back({argv[i], {}, {}, {}});
  for (int run = 0; run < tuxia::kRuns; ++run) {
    for (Runs& runs : all) {
      if (!tuxia::RunOnce(runs)) {
        std::fprintf(stderr, "%s: no exposed mark\n", runs.program.c_str());
        return 1;
      }
    }
  }
  const Runs& bare = all[0];
  const Runs& floor = all[1];
  tuxia::Print(bare);
  tuxia::Print(floor);
  std::printf(" the floor against the bare Qt program, what the libraries cost:\n");
  tuxia::PrintRatio("time", floor.wallMs, bare.wallMs, 0);
  tuxia::PrintRatio("CPU time", floor.cpuMs, bare.cpuMs, 0);
  tuxia::PrintRatio("memory", floor.residentMiB, bare.residentMiB, 0);
  for (std::size_t i = 2; i < all.size(); ++i) {
    tuxia::Print(all[i]);
    std::printf(" against the bare Qt program (ratios of medians):\n");
    tuxia::PrintRatio("time", all[i].wallMs, bare.wallMs, tuxia::kTimeAim);
    tuxia::PrintRatio("CPU time", all[i].cpuMs, bare.cpuMs, tuxia::kTimeAim);
    tuxia::PrintRatio("memory", all[i].residentMiB, bare.residentMiB, tuxia::kMemoryAim);
    std::printf(" against the library floor, what the program's own work costs:\n");
    tuxia::PrintRatio("time", all[i].wallMs, floor.wallMs, tuxia::kFloorTimeAim);
    tuxia::PrintRatio("CPU time", all[i].cpuMs, floor.cpuMs, tuxia::kFloorTimeAim);
    tuxia::PrintRatio("memory", all[i].residentMiB, floor.residentMiB, tuxia::kFloorMemoryAim);
  }
  return 0;
}
