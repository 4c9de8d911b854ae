// The first search of a fresh process against the searches after it: OnSearchClicked for the
// keyword 背景 in 元素 against the demo site, which runs in a process of its own, into the
// in-memory controls. Each round is a new process of this program (--one HOST) that times its
// first search and then the median of nine more; the figures are CPU time of the whole client
// process (its threads included; the server's time is not in it) and, beside them, wall time.
// Fairness: both searches do the same two requests over the same pages in the same process; the
// first one pays only for what the process has not done yet. Where the program warms up once its
// window is shown and idle, the first search here comes after that same warm-up, whose own cost
// is printed beside it. --vs PROGRAM runs another build of this benchmark in turn with this one,
// round by round, so that two builds are compared in one run.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/search.h"
#include "net/site.h"
#include "support/child_process.h"
#include "support/memory_controls.h"

namespace tuxia {
namespace {

constexpr int kRounds = 20;
constexpr int kWarmSearches = 9;
constexpr double kAimMs = 2.0;  // the first search at most this much slower than a warm one

struct Cost {
  double cpuMs = 0;
  double wallMs = 0;
};

double ProcessCpuMs() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

template <typename Work>
Cost Measure(Work work) {
  const double cpu = ProcessCpuMs();
  const auto wall = std::chrono::steady_clock::now();
  work();
  return {
      ProcessCpuMs() - cpu,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count()};
}

// One round: prints "warm-up first warm" as CPU then wall milliseconds, or nothing when a search
// filled no rows.
int RunOne(const char* host) {
  SetSiteHost(host);
  MemoryControls controls;
  controls.SetEditText(EditBox::Keyword, "\xB1\xB3\xBE\xB0");  // 背景, GBK bytes as they come
  const Cost warmUp = Measure(WarmUpSearch);
  const Cost first = Measure([&controls] { OnSearchClicked(controls); });
  if (controls.Rows().empty()) return 1;
  std::vector<double> cpu, wall;
  for (int i = 0; i < kWarmSearches; ++i) {
    const Cost warm = Measure([&controls] { OnSearchClicked(controls); });
    cpu.push_back(warm.cpuMs);
    wall.push_back(warm.wallMs);
  }
  std::printf("%.4f %.4f %.4f %.4f %.4f %.4f\n", warmUp.cpuMs, first.cpuMs, bench::Median(cpu),
              warmUp.wallMs, first.wallMs, bench::Median(wall));
  return 0;
}

struct Rounds {
  std::string program;
  std::vector<double> figures[6];  // as RunOne prints them
};

bool RunRound(Rounds& rounds, const std::string& host) {
  bench::ChildProcess child({rounds.program, "--one", host});
  const std::string line = child.ReadLine();
  child.Wait();
  double f[6];
  if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf", &f[0], &f[1], &f[2], &f[3], &f[4],
                  &f[5]) != 6) {
    return false;
  }
  for (int i = 0; i < 6; ++i) rounds.figures[i].push_back(f[i]);
  return true;
}

void Print(const Rounds& rounds) {
  const double first = bench::Median(rounds.figures[1]);
  const double warm = bench::Median(rounds.figures[2]);
  std::printf("%s\n", rounds.program.c_str());
  std::printf(
      "  CPU ms  (median of %zu processes): warm-up %.3f, first search %.3f, warm search "
      "%.3f\n",
      rounds.figures[1].size(), bench::Median(rounds.figures[0]), first, warm);
  std::printf(
      "  wall ms (median of %zu processes): warm-up %.3f, first search %.3f, warm search "
      "%.3f\n",
      rounds.figures[1].size(), bench::Median(rounds.figures[3]), bench::Median(rounds.figures[4]),
      bench::Median(rounds.figures[5]));
  std::printf(
      "  first - warm = %.3f ms CPU, ratio first / warm = %.2f; aim: at most %.1f ms "
      "slower: %s\n",
      first - warm, warm > 0 ? first / warm : 0, kAimMs,
      first - warm <= kAimMs ? "met" : "NOT met");
}

int RunAll(const std::string& self, const char* other) {
  bench::ChildProcess site({TUXIA_DEMO_SITE, "0"});
  const std::string listening = site.ReadLine();  // "listening on http://127.0.0.1:<port>/"
  const std::size_t at = listening.find("127.0.0.1:");
  if (at == std::string::npos) return 1;
  const std::string host = listening.substr(at, listening.size() - at - 1);
  std::vector<Rounds> all{{self, {}}};
  if (other) all.push_back({other, {}});
  for (int round = 0; round < kRounds; ++round) {
    for (Rounds& rounds : all) {
      if (!RunRound(rounds, host)) {
        std::fprintf(stderr, "%s: a round failed\n", rounds.program.c_str());
        return 1;
      }
    }
  }
  for (const Rounds& rounds : all) Print(rounds);
  return 0;
}

}  // namespace
}  // namespace tuxia

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--one") == 0) return tuxia::RunOne(argv[2]);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  if (argc == 3 && std::strcmp(argv[1], "--vs") == 0) return tuxia::RunAll(self, argv[2]);
  if (argc == 1) return tuxia::RunAll(self, nullptr);
  std::fprintf(stderr, "usage: %s [--vs OTHER-BUILD-OF-THIS-BENCHMARK]\n", argv[0]);
  return 2;
}
