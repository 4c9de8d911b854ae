// Saving a picture with WriteFileBytes into a folder that already holds 200,000 files, beside
// the same saves into an empty folder: a save must not cost in proportion to the files already
// in its folder, since a batch run or a crowded desktop saves thousands of pictures into one.
// Prints the cost of a save into the full folder over one into the empty folder (aim: at most
// 1.2, CPU time of the saving thread, which counts the system's work for it) and what the
// process's first save into each folder cost, the one that reads the folder for leftovers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "preview/save.h"
#include "support/ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFullFolderFiles = 200000;
constexpr std::size_t kPictureBytes = 16 << 10;

fs::path emptyFolder;
fs::path fullFolder;

// A picture's name as saves give it: `n` as 32 hexadecimal digits and ".png".
std::string PictureName(unsigned long long n) {
  char name[48];
  std::snprintf(name, sizeof name, "%032llx.png", n);
  return name;
}

bool Save(const fs::path& folder, unsigned long long n) {
  static const tuxia::Bytes picture(kPictureBytes, 0x89);
  return tuxia::WriteFileBytes((folder / PictureName(n)).string(), {picture});
}

// The saves of one run go under names that no other run and no file of the folder has.
unsigned long long nextName = 1ULL << 40;

void BM_Save(benchmark::State& state) {
  const fs::path& folder = state.range(0) == 0 ? emptyFolder : fullFolder;
  for (auto _ : state) {
    if (!Save(folder, nextName++)) state.SkipWithError("the save failed");
  }
}
// Both folders grow by the same number of saves; repeated and interleaved (see main) so that a
// load that changes during the run falls on both alike.
BENCHMARK(BM_Save)
    ->Arg(0)
    ->Arg(kFullFolderFiles)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Fills `folder` with `count` empty files named as pictures.
bool Fill(const fs::path& folder, int count) {
  for (int i = 0; i < count; ++i) {
    const int fd = open((folder / PictureName(static_cast<unsigned long long>(i))).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  std::string root = (fs::temp_directory_path() / "tuxia-save-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;
  emptyFolder = fs::path(root) / "empty";
  fullFolder = fs::path(root) / "full";
  std::error_code error;
  int status = 1;
  if (fs::create_directory(emptyFolder, error) && fs::create_directory(fullFolder, error) &&
      Fill(fullFolder, kFullFolderFiles)) {
    for (const fs::path& folder : {emptyFolder, fullFolder}) {
      const double before = ThreadCpuMs();
      if (!Save(folder, nextName++)) return 1;
      std::printf("first save into the folder of %s: %.2f ms CPU\n",
                  folder == emptyFolder ? "no files" : "200,000 files", ThreadCpuMs() - before);
    }
    tuxia::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_Save/0", "BM_Save/200000"}) {
      std::printf("%s: median %.1f us CPU per save, spread over repetitions %.1f%%\n", name,
                  reporter.Time(name), 100 * reporter.Spread(name));
    }
    constexpr double kAim = 1.2;
    const double ratio =
        reporter.PrintRatio("save into 200,000 files / save into an empty folder, median CPU time",
                            "BM_Save/200000", "BM_Save/0");
    std::printf("  aim: at most %.1fx: %s\n", kAim,
                ratio <= 0      ? "not run"
                : ratio <= kAim ? "met"
                                : "NOT met");
    status = 0;
  }
  fs::remove_all(root, error);
  benchmark::Shutdown();
  return status;
}
